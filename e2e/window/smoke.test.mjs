// The real window under a private X server against the stand-in service, driven through
// WebKitWebDriver: the page loads with the bridge in place, calls (one through to the service)
// and events cross it, files dropped from another window arrive as full paths, the page's policy holds, the window is drawn,
// and closing it ends the process with status 0. Without a display the client fails with the
// error line and status 1. Nothing here depends on what the page shows.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startServer } from '../../devservice/server.mjs';
import {
  captureWindow,
  clientEnv,
  dragFilesTo,
  findWindow,
  makeTempDir,
  startDrivenWindow,
  startXvfb,
  waitFor,
  windowBin,
  windowProcessId,
} from './harness.mjs';
import { memoryKiB, resetPeak } from '../load/kit.mjs';

describe('window', () => {
  let xvfb;
  let service;
  let client;

  before(async () => {
    xvfb = await startXvfb();
    service = await startServer({ port: 0 });
    client = await startDrivenWindow(xvfb.display, {
      env: { NEXT_PUBLIC_API_URL: service.url, NEXT_PUBLIC_WS_URL: `${service.url.replace('http:', 'ws:')}/ws` },
    });
  });

  after(async () => {
    await client?.stop();
    await service?.close();
    await xvfb?.stop();
  });

  test('the page loads with the bridge in place', async () => {
    const state = await waitFor('the page to load', async () => {
      const s = await client.session.execute(
        'return {ready: document.readyState, bridge: typeof window.tamrok, url: location.href}',
      );
      return s.ready === 'complete' ? s : undefined;
    });
    assert.deepEqual(state, { ready: 'complete', bridge: 'object', url: 'tamrok://app/' });
  });

  test('a bound call round-trips, and so does its error', async () => {
    const answers = await client.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
      Promise.all([
        settle(window.tamrok.call('Greet', 'Smoke')),
        settle(window.tamrok.call('NoSuchOperation')),
        settle(window.tamrok.call('Greet')),
      ]).then(done);`);
    assert.deepEqual(answers[0], { ok: 'Hello Smoke! You are logged in as ' });
    assert.deepEqual(answers[1], { err: 'unknown method: NoSuchOperation' });
    assert.ok(typeof answers[2].err === 'string' && answers[2].err.length > 0, JSON.stringify(answers[2]));
  });

  test('an operation reaches the stand-in service and back', async () => {
    const r = await client.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.tamrok.call('Register', 'win', 'win@example.test', 'win-password')
        .then((user) => window.tamrok.call('Greet', 'x').then((greeting) => done({ user, greeting })))
        .catch((e) => done({ error: String(e) }));`);
    assert.equal(r.error, undefined);
    assert.equal(r.user.username, 'win');
    assert.equal(r.greeting, `Hello x! You are logged in as ${r.user.user_id}`);
  });

  test('events emitted by the process reach the page in order, before the answer', async () => {
    const seen = await client.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const seen = [];
      const off = window.tamrok.on('smoke-event', (p) => seen.push(p.seq));
      window.tamrok.call('automation.emitEvents', 'smoke-event', 3000).then(() => {
        off();
        done(seen);
      }, (e) => done('failed: ' + e));`);
    assert.equal(seen.length, 3000);
    assert.ok(seen.every((seq, i) => seq === i), 'events out of order');
  });

  test('a page that falls behind holds the emitter back: every event in order, memory bounded', async () => {
    const pid = await waitFor('the client process', () => windowProcessId(client.home));
    const peakReset = await resetPeak(pid);
    const before = await memoryKiB(pid);
    // The page's thread is held for 3 s right after the call went out, so no batch can finish
    // while the process emits: without back-pressure all of them would wait in the process.
    const count = 300000;
    const result = await client.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      let next = 0;
      let outOfOrder = 0;
      const off = window.tamrok.on('flood-event', (p) => {
        if (p.seq !== next) outOfOrder += 1;
        next = p.seq + 1;
      });
      const call = window.tamrok.call('automation.emitEvents', 'flood-event', ${count});
      setTimeout(() => {
        const until = Date.now() + 3000;
        while (Date.now() < until) {}
      }, 0);
      call.then(() => { off(); done({ next, outOfOrder }); }, (e) => done({ error: String(e) }));`);
    const after = await memoryKiB(pid);
    const mib = (kib) => (kib / 1024).toFixed(1);
    console.log(
      `${count} events to a page held for 3 s: VmHWM ${mib(before.hwm)} MiB before, ` +
        `${mib(after.hwm)} MiB peak${peakReset ? '' : ' (peak not reset)'}`,
    );
    assert.deepEqual(result, { next: count, outOfOrder: 0 });
    // Unbounded, 300,000 waiting events are about 25 MiB; the backlog holds at most 2 MiB.
    if (peakReset) assert.ok(after.hwm - before.hwm < 12 * 1024, `peak grew by ${mib(after.hwm - before.hwm)} MiB`);
  });

  test('the page keeps to its own scripts and its own address', async () => {
    const result = await client.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const inline = document.createElement('script');
      inline.textContent = 'window.__inlineRan = true';
      document.head.appendChild(inline);
      location.href = 'http://127.0.0.1:9/elsewhere';
      setTimeout(() => done({ inlineRan: window.__inlineRan === true, url: location.href }), 500);`);
    assert.deepEqual(result, { inlineRan: false, url: 'tamrok://app/' });
  });

  test('the window is drawn at its size and is not blank', async () => {
    const found = await waitFor('the window', () => findWindow(xvfb.display));
    assert.deepEqual([found.width, found.height], [1200, 800]);
    const shot = path.join(client.home, 'window.png');
    const colours = await waitFor('a drawn window', async () => {
      const n = await captureWindow(xvfb.display, found.id, shot);
      return n > 16 ? n : undefined;
    });
    assert.ok(colours > 16);
  });

  test('files dropped on a marked drop target reach onFileDrop with full paths; elsewhere nothing', async () => {
    const win = await waitFor('the window', () => findWindow(xvfb.display));
    const [outside, a, b] = ['outside.txt', 'a b.txt', 'ü#1.bin'].map((n) => path.join(client.home, n));
    for (const f of [outside, a, b]) await writeFile(f, 'x');
    // The left half of the page is the drop target (styled through the CSSOM, which the page's
    // policy allows); the right half is not.
    await client.session.execute(`
      const zone = document.createElement('div');
      zone.style.cssText = 'position:fixed;left:0;top:0;width:50%;height:100%';
      zone.setAttribute('data-drop-target', '');
      document.body.appendChild(zone);
      window.__drops = [];
      window.tamrok.onFileDrop((paths) => window.__drops.push(paths));
      return null;`);
    const y = win.y + win.height / 2;
    await dragFilesTo(xvfb.display, win.x + (win.width * 3) / 4, y, [outside], client.home);
    await dragFilesTo(xvfb.display, win.x + win.width / 4, y, [a, b], client.home);
    const drops = await waitFor('the drop report', async () => {
      const d = await client.session.execute('return window.__drops');
      return d.length > 0 ? d : undefined;
    });
    // Reports travel in order, so a report of the first drop would have come first.
    assert.deepEqual(drops, [[a, b]]);
    assert.equal(await client.session.execute('return location.href'), 'tamrok://app/');
  });

  test('a native dialog opens with its title; closing the window meanwhile still ends with 0', async () => {
    // The call is left waiting on the dialog: closing the window must answer it and let go.
    await client.session.execute("window.tamrok.call('PickSaveLocation', 'report.pdf'); return null");
    const dialog = await waitFor('the save dialog', () => findWindow(xvfb.display, 'Save file'));
    assert.ok(dialog.id);
    await client.session.closeWindow().catch(() => {});
    assert.equal(await client.exitStatus(), 0);
    assert.match(await client.stdout(), /desktop app started/);
  });
});

test('without a display the client prints the error line and exits 1', async () => {
  const home = await makeTempDir('tamrok-nodisplay-');
  try {
    const env = clientEnv(home, { DISPLAY: undefined, WAYLAND_DISPLAY: undefined });
    const child = spawn(windowBin, [], { cwd: home, env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.setEncoding('utf8').on('data', (c) => (stderr += c));
    const code = await new Promise((resolve) => child.on('exit', resolve));
    assert.equal(code, 1);
    assert.match(stderr, /^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} Error: \S.*$/m);
  } finally {
    await rm(home, { recursive: true, force: true });
  }
});
