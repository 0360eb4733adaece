// How the window's process starts and ends around its window, on a private session bus with
// the stand-in desktop services (desktop_bus.mjs): a SIGTERM while a start registers on a slow
// bus ends it before any window opens; a start while a closed window's calls finish opens the
// window again in that process.
import assert from 'node:assert/strict';
import net from 'node:net';
import { rm } from 'node:fs/promises';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';
import { onPrivateBus, startDesktopServices, startPlainClient, startSlowBus } from './desktop_bus.mjs';
import {
  closeWindow,
  makeTempDir,
  startDrivenWindow,
  startXvfb,
  waitFor,
  windowProcessId,
  windowsOfProcess,
} from './harness.mjs';

describe('the process around its window', () => {
  let xvfb;

  before(async () => {
    xvfb = await startXvfb();
  });

  after(async () => {
    await xvfb?.stop();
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
});
