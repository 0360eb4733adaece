// The window on a private session bus (dbus-run-session) with stand-ins for the desktop's file
// manager and notification service (desktop_services.py): a second start raises the first
// window and ends with status 0; ShowInFolder reaches the file manager with the item's URI;
// a page notification reaches the notification service with its title and body, and a click
// on it raises the window and reaches the page. Without a session bus a start runs alone, as
// before. The window also carries its icon and the class its desktop entry names.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { clientEnv, findWindow, makeTempDir, startDrivenWindow, startXvfb, waitFor, windowBin } from './harness.mjs';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

// The stand-in services on a bus of their own; resolves to {address, records, click(id), stop()}.
async function startDesktopServices() {
  const child = spawn('dbus-run-session', ['--', '/usr/bin/python3', path.join(here, 'desktop_services.py')], {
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
      if (line.trim()) records.push(JSON.parse(line));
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
    async stop() {
      if (child.exitCode === null) {
        child.stdin.end();
        child.kill('SIGTERM');
        await exited;
      }
    },
  };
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
    client = await startDrivenWindow(xvfb.display, { env: { DBUS_SESSION_BUS_ADDRESS: services.address } });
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
      const second = startPlainClient(home, { DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: services.address });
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
    const state = await client.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      Notification.requestPermission().then((permission) => {
        const n = new Notification('File Transfer', { body: 'report.pdf (5.0 MB)' });
        window.__clicks = 0;
        n.onclick = () => { window.__clicks += 1; };
        done(permission);
      });`);
    assert.equal(state, 'granted');
    const sent = await waitFor('the notification', () => services.records.find((r) => r.call === 'Notify'));
    assert.equal(sent.summary, 'File Transfer');
    assert.equal(sent.body, 'report.pdf (5.0 MB)');
    assert.equal(sent.app_name, 'Tamrok');
    assert.ok(sent.actions.includes('default'));

    services.click(sent.id);
    await waitFor('the window to be raised', async () => /window raised by=notification/.test(await client.stdout()));
    await waitFor('the page to hear the click', async () => (await client.session.execute('return window.__clicks')) === 1);
  });

  test('without a session bus a start runs alone, as before', async () => {
    const home = await makeTempDir('tamrok-nobus-');
    const lone = startPlainClient(home, {
      DISPLAY: xvfb.display,
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(home, 'no-bus')}`,
    });
    try {
      // It opens a window of its own instead of handing over to the first one.
      await waitFor('its log line', () => /desktop app started/.test(lone.stdout()), 60000, 100);
      const early = await Promise.race([lone.exited, new Promise((r) => setTimeout(() => r('running'), 1500))]);
      assert.equal(early, 'running', lone.stdout());
      lone.child.kill('SIGTERM');
      assert.deepEqual(await lone.exited, { code: 0, signal: null });
      assert.doesNotMatch(lone.stdout(), /already running/);
    } finally {
      if (lone.child.exitCode === null) lone.child.kill('SIGKILL');
      await rm(home, { recursive: true, force: true });
    }
  });
});
