// The window on a private session bus (dbus-run-session) with stand-ins for the desktop's file
// manager and notification service (desktop_services.py): a second start raises the first
// window and ends with status 0; ShowInFolder reaches the file manager with the item's URI;
// a page notification reaches the notification service with its title and body (the body
// escaped for a service that reads markup), and a click on it raises the window and reaches the
// page. A SIGTERM while a start registers on a slow bus ends it before any window opens; a
// start while a closed window's calls finish opens the window again in that process. Without a session bus a start runs alone, as
// before. The window also carries its icon and the class its desktop entry names.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import net from 'node:net';
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';
import {
  clientEnv,
  closeProcessWindows,
  closeWindow,
  findWindow,
  makeTempDir,
  startDrivenWindow,
  startXvfb,
  waitFor,
  windowBin,
  windowProcessId,
  windowsOfProcess,
} from './harness.mjs';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

// The stand-in services on a bus of their own; resolves to {address, records, click(id), stop()}.
async function startDesktopServices(args = []) {
  const child = spawn('dbus-run-session', ['--', '/usr/bin/python3', path.join(here, 'desktop_services.py'), ...args], {
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const records = [];
  let stderr = '';
  let buffered = '';
  child.stderr.setEncoding('utf8').on('data', (c) => (stderr += c));
  child.stdout.setEncoding('utf8').on('data', (chunk) => {
    buffered += chunk;
    let nl;
    while ((nl = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, nl);
      buffered = buffered.slice(nl + 1);
      // Services the bus starts on demand share this output; only the stand-ins write JSON.
      if (line.startsWith('{')) records.push(JSON.parse(line));
    }
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const ready = await Promise.race([
    waitFor('the stand-in desktop services', () => records.find((r) => r.ready), 30000),
    exited.then((code) => Promise.reject(new Error(`desktop services exited (${code}): ${stderr}`))),
  ]);
  return {
    address: ready.ready,
    records,
    click(id) {
      child.stdin.write(`click ${id}\n`);
    },
    // The services end at the end of their input; dbus-run-session then ends the bus. (Killing
    // dbus-run-session instead would leave its bus daemon behind.)
    async stop() {
      child.stdin.end();
      const ended = await Promise.race([exited.then(() => true), sleep(15000).then(() => false)]);
      if (!ended) {
        child.kill('SIGTERM');
        await exited;
      }
      child.stdout.destroy();
      child.stderr.destroy();
    },
  };
}

// A bus that answers slowly, as a loaded session bus does: a proxy in front of the bus at
// `address` that passes what the client sends at once and holds every answer `delayMs`, in
// order. Resolves to {address, connections(), stop()}.
async function startSlowBus(address, dir, delayMs) {
  const m = /unix:(path|abstract)=([^,]+)/.exec(address);
  assert.ok(m, `a unix bus address: ${address}`);
  const target = m[1] === 'abstract' ? `\0${m[2]}` : m[2];
  const sockets = new Set();
  let connections = 0;
  const server = net.createServer((client) => {
    connections += 1;
    const bus = net.connect(target);
    sockets.add(client);
    sockets.add(bus);
    let chain = Promise.resolve();
    client.on('data', (chunk) => bus.write(chunk));
    bus.on('data', (chunk) => {
      chain = chain.then(() => sleep(delayMs)).then(() => {
        if (!client.destroyed) client.write(chunk);
      });
    });
    const end = () => {
      client.destroy();
      bus.destroy();
    };
    for (const s of [client, bus]) {
      s.on('error', end);
      s.on('close', end);
    }
  });
  const socketPath = path.join(dir, 'slow-bus');
  await new Promise((resolve) => server.listen(socketPath, resolve));
  return {
    address: `unix:path=${socketPath}`,
    connections: () => connections,
    async stop() {
      for (const s of sockets) s.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// A notification from the page in `session` with `title` and `body`; resolves once it is made.
function notifyFromPage(session, title, body) {
  return session.execute(
    `if (Notification.permission !== 'granted') return Notification.permission;
     new Notification(arguments[0], { body: arguments[1] });
     return 'shown';`,
    [title, body],
  );
}

// The environment of a client on the stand-ins' bus. GTK's accessibility bridge stays off: it
// would start an accessibility bus from that session bus, which outlives the test.
function onPrivateBus(address) {
  return { DBUS_SESSION_BUS_ADDRESS: address, NO_AT_BRIDGE: '1' };
}

// Runs build/tamrok on `display` with `env`; resolves to {exited, stdout()}.
function startPlainClient(home, env) {
  const child = spawn(windowBin, [], { cwd: home, env: clientEnv(home, env), stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.setEncoding('utf8').on('data', (c) => (out += c));
  child.stderr.setEncoding('utf8').on('data', (c) => (out += c));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, exited, stdout: () => out };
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

  const call = (method, ...args) =>
    client.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.tamrok.call(arguments[0], ...arguments[1]).then((v) => done({ ok: v }), (e) => done({ err: String(e) }));`,
      [method, args],
    );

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

  test('SIGTERM while a start registers on a slow bus: status 0, and no window opens', async () => {
    // A bus of its own, so this start is the first instance there and not a second one.
    const own = await startDesktopServices();
    const home = await makeTempDir('tamrok-slowbus-');
    const slow = await startSlowBus(own.address, home, 400);
    const starting = startPlainClient(home, { DISPLAY: xvfb.display, ...onPrivateBus(slow.address) });
    try {
      await waitFor('the registration to begin', () => slow.connections() > 0, 30000, 10);
      starting.child.kill('SIGTERM');
      let windows = 0;
      const result = await waitFor('the end of the start', async () => {
        windows += (await windowsOfProcess(xvfb.display, starting.child.pid).catch(() => [])).length;
        return Promise.race([starting.exited, sleep(100).then(() => undefined)]);
      }, 60000, 0);
      assert.deepEqual(result, { code: 0, signal: null }, starting.stdout());
      assert.equal(windows, 0, 'no window was seen');
      assert.doesNotMatch(starting.stdout(), /already running|desktop app started/);
      assert.match(starting.stdout(), /closed before the window opened/);
    } finally {
      if (starting.child.exitCode === null) starting.child.kill('SIGKILL');
      await slow.stop();
      await own.stop();
      await rm(home, { recursive: true, force: true });
    }
  });

  test('a start while the closed window still ends its calls opens the window again in that process', async (t) => {
    const own = await startDesktopServices();
    // A service that accepts and never answers: a sign-in to it outlives the close.
    const sockets = new Set();
    const silent = net.createServer((socket) => {
      sockets.add(socket);
      socket.on('error', () => {});
    });
    await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
    const home = await makeTempDir('tamrok-relaunch-');
    const first = await startDrivenWindow(xvfb.display, {
      env: { ...onPrivateBus(own.address), NEXT_PUBLIC_API_URL: `http://127.0.0.1:${silent.address().port}` },
    });
    try {
      await waitFor('the bridge', () => first.session.execute('return typeof window.tamrok === "object"'));
      await first.session.execute("window.tamrok.call('Login', 'again@tamrok.test', 'secret-123'); return null");
      await waitFor('the sign-in request', () => sockets.size > 0);
      const pid = await waitFor('the client process', () => windowProcessId(first.home));
      const [win] = await waitFor('its window', async () => {
        const ids = await windowsOfProcess(xvfb.display, pid);
        return ids.length > 0 ? ids : undefined;
      });

      // Closed as a user closes it; the sign-in goes on, and for the grace the process stays.
      await closeWindow(xvfb.display, win, home);
      await waitFor('the close', async () => /window closed with calls running/.test(await first.stdout()), 10000, 20);
      // What is left is GTK's hidden group leader, titled like the window.
      const left = await windowsOfProcess(xvfb.display, pid);
      assert.ok(!left.includes(win), 'the window has gone');
      const second = startPlainClient(home, { DISPLAY: xvfb.display, ...onPrivateBus(own.address) });
      assert.deepEqual(await second.exited, { code: 0, signal: null }, second.stdout());
      assert.match(second.stdout(), /already running/);

      const reopened = await waitFor('the window to open again', async () => {
        const ids = (await windowsOfProcess(xvfb.display, pid)).filter((id) => !left.includes(id));
        return ids.length > 0 ? ids : undefined;
      }, 30000, 100);
      t.diagnostic(`opened again as ${reopened.join(', ')}`);
      assert.match(await first.stdout(), /started again: opening the window/);

      // Closed again, it ends after the grace with status 0, the sign-in still waiting.
      for (const id of reopened) await closeWindow(xvfb.display, id, home);
      assert.equal(await first.exitStatus(60000), 0);
      assert.match(await first.stdout(), /calls still running at exit/);
    } finally {
      await first.stop();
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => silent.close(resolve));
      await own.stop();
      await rm(home, { recursive: true, force: true });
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
