// The window on a private session bus (dbus-run-session) with stand-ins for the desktop's file
// manager and notification service (desktop_services.py): a second start raises the first
// window and ends with status 0; ShowInFolder reaches the file manager with the item's URI;
// a page notification reaches the notification service with its title and body (the body
// escaped for a service that reads markup), and a click on it raises the window and reaches the
// page. Without a session bus a start runs alone, as before. The window also carries its icon
// and the class its desktop entry names.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { onPrivateBus, startDesktopServices, startPlainClient } from './desktop_bus.mjs';
import {
  callInPage,
  closeProcessWindows,
  findWindow,
  makeTempDir,
  startDrivenWindow,
  startXvfb,
  waitFor,
  windowsOfProcess,
} from './harness.mjs';

const run = promisify(execFile);

// A notification from the page in `session` with `title` and `body`; resolves once it is made.
function notifyFromPage(session, title, body) {
  return session.execute(
    `if (Notification.permission !== 'granted') return Notification.permission;
     new Notification(arguments[0], { body: arguments[1] });
     return 'shown';`,
    [title, body],
  );
}

describe('desktop integration', () => {
  let xvfb;
  let services;
  let client;
  let files;

  before(async () => {
    xvfb = await startXvfb();
    services = await startDesktopServices();
    files = await makeTempDir('tamrok-desktop-files-');
    client = await startDrivenWindow(xvfb.display, { env: { ...onPrivateBus(services.address) } });
    await waitFor('the page to load', async () =>
      (await client.session.execute('return document.readyState')) === 'complete' ? true : undefined,
    );
  });

  after(async () => {
    await client?.stop();
    await services?.stop();
    await xvfb?.stop();
    if (files) await rm(files, { recursive: true, force: true });
  });

  const call = (method, ...args) => callInPage(client.session, method, ...args);

  test('the window carries its icon and the class the desktop entry names', async () => {
    const win = await waitFor('the window', () => findWindow(xvfb.display));
    const { stdout } = await run('xprop', ['-display', xvfb.display, '-id', win.id, 'WM_CLASS', '_NET_WM_ICON']);
    assert.match(stdout, /WM_CLASS\(STRING\) = "tamrok", "Tamrok"/);
    assert.match(stdout, /_NET_WM_ICON\(CARDINAL\) = /);
  });

  test('a second start raises the first window and ends with status 0', async () => {
    const home = await makeTempDir('tamrok-second-');
    try {
      const second = startPlainClient(home, { DISPLAY: xvfb.display, ...onPrivateBus(services.address) });
      assert.deepEqual(await second.exited, { code: 0, signal: null }, second.stdout());
      assert.match(second.stdout(), /already running/);
      await waitFor('the first window to be raised', async () => /window raised by="second start"|window raised by=second start/.test(await client.stdout()));
    } finally {
      await rm(home, { recursive: true, force: true });
    }
  });

  test('ShowInFolder hands the file manager the item\'s URI and refuses what it must not show', async () => {
    const file = path.join(files, 'report 1.pdf');
    const folder = path.join(files, 'photos');
    await writeFile(file, 'x');
    await mkdir(folder);
    for (const item of [file, folder]) {
      assert.deepEqual(await call('ShowInFolder', item), { ok: null });
    }
    const shown = () => services.records.filter((r) => r.call === 'ShowItems').map((r) => r.uris);
    await waitFor('the file manager calls', () => shown().length === 2);
    assert.deepEqual(shown(), [[pathToFileURL(file).href], [pathToFileURL(folder).href]]);
    assert.match(pathToFileURL(file).href, /report%201\.pdf$/);

    const refused = [
      ['report.pdf', /^not an absolute path: report\.pdf$/],
      ['', /^not an absolute path: $/],
      [path.join(files, 'missing.pdf'), /^stat .*missing\.pdf: no such file or directory$/],
    ];
    for (const [item, error] of refused) {
      const answer = await call('ShowInFolder', item);
      assert.match(answer.err ?? '', error, JSON.stringify(answer));
    }
    assert.equal(shown().length, 2);
  });

  test('a page notification reaches the notification service, and a click on it raises the window', async () => {
    // The window grants its own origin when the web process starts, so the page finds the
    // permission already given, as the page's notifier checks it. WebKit answers a
    // requestPermission() from a custom-scheme page "denied" without asking the window, even with
    // the permission granted; only the standing permission counts.
    const state = await client.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const permission = Notification.permission;
      if (permission === 'granted') {
        const n = new Notification('File Transfer', { body: 'report.pdf (5.0 MB)' });
        window.__clicks = 0;
        n.onclick = () => { window.__clicks += 1; };
      }
      navigator.permissions.query({ name: 'notifications' }).then(
        (status) => done([permission, status.state]),
        (error) => done([permission, String(error)]));`);
    // The Permissions API agrees with the standing permission.
    assert.deepEqual(state, ['granted', 'granted']);
    const sent = await waitFor('the notification', () => services.records.find((r) => r.call === 'Notify'));
    assert.equal(sent.summary, 'File Transfer');
    assert.equal(sent.body, 'report.pdf (5.0 MB)');
    assert.equal(sent.app_name, 'Tamrok');
    assert.ok(sent.actions.includes('default'));

    services.click(sent.id);
    await waitFor('the window to be raised', async () => /window raised by=notification/.test(await client.stdout()));
    await waitFor('the page to hear the click', async () => (await client.session.execute('return window.__clicks')) === 1);
  });

  test('notification bodies reach a markup-reading service escaped and a plain one as they are', async () => {
    const markupServices = await startDesktopServices(['--body-markup']);
    const markupClient = await startDrivenWindow(xvfb.display, { env: { ...onPrivateBus(markupServices.address) } });
    try {
      await waitFor('the bridge', () => markupClient.session.execute('return typeof window.tamrok === "object"'));
      const title = 'From <i>Eve</i> & co';
      const body = `<a href="http://x.test/">x</a> <img src='y.png'/> <b>bold</b> & more`;
      const cases = [
        // [service, client, the body the service receives]
        [markupServices, markupClient,
          '&lt;a href=&quot;http://x.test/&quot;&gt;x&lt;/a&gt; &lt;img src=&apos;y.png&apos;/&gt; &lt;b&gt;bold&lt;/b&gt; &amp; more'],
        [services, client, body],
      ];
      for (const [service, shownBy, want] of cases) {
        assert.equal(await notifyFromPage(shownBy.session, title, body), 'shown');
        const sent = await waitFor('the notification', () => service.records.find((r) => r.call === 'Notify' && r.summary === title));
        assert.ok(service.records.some((r) => r.call === 'GetCapabilities'), 'the service was asked what it reads');
        assert.equal(sent.body, want);
        // The summary is plain text to every service.
        assert.equal(sent.summary, title);
      }
    } finally {
      await markupClient.stop();
      await markupServices.stop();
    }
  });

  test('without a session bus a start runs alone, as before', async () => {
    const home = await makeTempDir('tamrok-nobus-');
    // clientEnv's default: a bus address where there is no bus.
    const lone = startPlainClient(home, { DISPLAY: xvfb.display });
    try {
      // It opens a window of its own instead of handing over to the first one; closing that
      // window ends it.
      await waitFor('its own window', async () => ((await windowsOfProcess(xvfb.display, lone.child.pid)).length > 0 ? true : undefined), 60000, 200);
      const status = await closeProcessWindows(xvfb.display, lone.child.pid, lone.exited, home);
      assert.deepEqual(status, { code: 0, signal: null }, lone.stdout());
      assert.doesNotMatch(lone.stdout(), /already running/);
    } finally {
      if (lone.child.exitCode === null) lone.child.kill('SIGKILL');
      await rm(home, { recursive: true, force: true });
    }
  });
});
