// SIGTERM and SIGINT to build/tamrok under a private X server: the window closes and the process
// ends with status 0 by the same path as closing it, promptly, also while a sign-in's realtime
// dial waits on an address that never answers. A browser the window starts (a stand-in found
// through the test's PATH) starts with no signal blocked, so it can itself be interrupted.
import assert from 'node:assert/strict';
import net from 'node:net';
import { chmod, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startServer } from '../../devservice/server.mjs';
import { makeTempDir, startDrivenWindow, startXvfb, waitFor, windowProcessId } from './harness.mjs';

// How long the window takes to end after a signal: 1 s plus the 3 s grace for running calls is
// the bound; the check allows for a loaded machine while staying far below the 45 s dial limit.
const EXIT_LIMIT_MS = 15_000;

// A TCP listener that accepts and never answers: a realtime dial to it waits in the upgrade.
async function startSilentListener() {
  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('error', () => {});
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `ws://127.0.0.1:${server.address().port}/ws`,
    accepted: () => sockets.size,
    async stop() {
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// What the window sets for its own rendering when the user has not: programs it starts for
// the user must not inherit them.
const RENDER_VARIABLES = ['GDK_GL', 'WEBKIT_DISABLE_COMPOSITING_MODE', 'WEBKIT_DISABLE_DMABUF_RENDERER'];

// A stand-in browser on PATH, registered as the handler of web addresses for GIO: it writes
// its own signal masks, the rendering variables it was started with and the address it was
// given to `out`. It reads them with shell builtins
// only: a shell blocks every signal for a moment while it forks a command, so a forked reader
// can catch that passing mask instead of the one the browser started with.
async function standInBrowser(dir) {
  const bin = path.join(dir, 'bin');
  const apps = path.join(dir, 'data', 'applications');
  const config = path.join(dir, 'config');
  await mkdir(bin, { recursive: true });
  await mkdir(apps, { recursive: true });
  await mkdir(config, { recursive: true });
  const out = path.join(dir, 'browser.out');
  const browser = path.join(bin, 'tamrok-test-browser');
  await writeFile(
    browser,
    `#!/bin/sh\nwhile read -r key value; do case $key in SigBlk:|SigIgn:) echo "$key $value";; esac; done < /proc/$$/status > "${out}.tmp"\n` +
      RENDER_VARIABLES.map((name) => `echo "env: ${name}=\${${name}-unset}" >> "${out}.tmp"\n`).join('') +
      `echo "url: $1" >> "${out}.tmp"\nmv "${out}.tmp" "${out}"\n`,
  );
  await chmod(browser, 0o755);
  await writeFile(
    path.join(apps, 'tamrok-test-browser.desktop'),
    '[Desktop Entry]\nType=Application\nName=Test browser\nExec=tamrok-test-browser %u\n' +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n',
  );
  await writeFile(
    path.join(config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=tamrok-test-browser.desktop\n' +
      'x-scheme-handler/https=tamrok-test-browser.desktop\n',
  );
  return {
    out,
    env: {
      PATH: `${bin}:${process.env.PATH}`,
      XDG_DATA_HOME: path.join(dir, 'data'),
      XDG_CONFIG_HOME: config,
    },
  };
}

describe('termination signals to the window', () => {
  let xvfb;
  let service;
  let silent;
  let work;

  before(async () => {
    xvfb = await startXvfb();
    service = await startServer({ port: 0 });
    silent = await startSilentListener();
    work = await makeTempDir('tamrok-window-signals-');
  });

  after(async () => {
    await silent?.stop();
    await service?.close();
    await xvfb?.stop();
    if (work) await rm(work, { recursive: true, force: true });
  });

  async function signalAndTime(client, signal) {
    const pid = await waitFor('the client process', () => windowProcessId(client.home));
    const sent = Date.now();
    process.kill(pid, signal);
    const status = await client.exitStatus(60_000);
    return { status, ms: Date.now() - sent };
  }

  test('SIGTERM during a sign-in whose realtime dial never answers: status 0, promptly; the browser it started has no blocked signal and none of the window\'s rendering variables', async (t) => {
    const browser = await standInBrowser(path.join(work, 'term'));
    const client = await startDrivenWindow(xvfb.display, {
      env: {
        NEXT_PUBLIC_API_URL: service.url,
        NEXT_PUBLIC_WS_URL: silent.url,
        ...browser.env,
        // Whatever the test's own environment holds, the window starts without them.
        ...Object.fromEntries(RENDER_VARIABLES.map((name) => [name, undefined])),
      },
    });
    try {
      await waitFor('the bridge', () => client.session.execute('return typeof window.tamrok === "object"'));

      // The browser sign-in opens the service's address in the system browser: the stand-in.
      const state = await client.session.executeAsync(
        "const done = arguments[0]; window.tamrok.call('StartGoogleLogin').then(done, (e) => done({error: String(e)}))",
      );
      assert.ok(state && !state.error, JSON.stringify(state));
      const seen = await waitFor('the stand-in browser', () => readFile(browser.out, 'utf8'));
      t.diagnostic(seen.trim().replace(/\n/g, ' | '));
      assert.match(seen, /^SigBlk:\s+0+$/m, 'the browser starts with an empty blocked mask');
      for (const name of RENDER_VARIABLES) {
        assert.match(seen, new RegExp(`^env: ${name}=unset$`, 'm'), `the browser starts without ${name}`);
      }
      assert.match(seen, new RegExp(`^url: ${service.url}/signin/browser\\?state=`, 'm'));

      // Register signs in and starts the realtime client, whose dial now waits.
      await client.session.execute(
        "window.tamrok.call('Register', 'sig-window', 'sig-window@tamrok.test', 'secret-123'); return null",
      );
      await waitFor('the realtime dial', () => silent.accepted() > 0);

      const { status, ms } = await signalAndTime(client, 'SIGTERM');
      t.diagnostic(`exit ${status} ${ms} ms after SIGTERM`);
      assert.equal(status, 0);
      assert.ok(ms < EXIT_LIMIT_MS, `ended ${ms} ms after the signal`);
      assert.match(await client.stdout(), /desktop app started/);
    } finally {
      await client.stop();
    }
  });

  // The process then ends without its destructors; the page's storage folder must go all the same.
  test('SIGTERM while a call outlives the 3 s grace: status 0, and no storage folder is left', async (t) => {
    // The storage folder goes to the session's runtime folder when there is one, else to the
    // temporary folder.
    const runtime = path.join(work, 'runtime-grace');
    const tmp = path.join(work, 'tmp-grace');
    await mkdir(runtime, { recursive: true, mode: 0o700 });
    await mkdir(tmp, { recursive: true });
    const storageIn = async (dir) => (await readdir(dir)).filter((name) => name.startsWith('tamrok-webview-'));
    const storage = () => storageIn(runtime);
    const client = await startDrivenWindow(xvfb.display, {
      // The service never answers: a sign-in waits far longer than the grace.
      env: {
        NEXT_PUBLIC_API_URL: silent.url.replace('ws:', 'http:'),
        NEXT_PUBLIC_WS_URL: silent.url,
        TMPDIR: tmp,
        XDG_RUNTIME_DIR: runtime,
      },
    });
    try {
      await waitFor('the bridge', () => client.session.execute('return typeof window.tamrok === "object"'));
      assert.equal((await storage()).length, 1, 'the window keeps its storage in a folder of its own');
      assert.deepEqual(await storageIn(tmp), [], 'and not in the temporary folder');
      // Whether WebKit's sandbox runs depends on the machine; either way it is said once.
      const sandbox = (await client.stdout()).match(/the web view runs (in|without) its sandbox/g) ?? [];
      t.diagnostic(sandbox.join(', '));
      assert.equal(sandbox.length, 1);
      const accepted = silent.accepted();
      await client.session.execute("window.tamrok.call('Login', 'grace@tamrok.test', 'secret-123'); return null");
      await waitFor('the sign-in request', () => silent.accepted() > accepted);

      const { status, ms } = await signalAndTime(client, 'SIGTERM');
      t.diagnostic(`exit ${status} ${ms} ms after SIGTERM`);
      assert.equal(status, 0);
      assert.match(await client.stdout(), /calls still running at exit/);
      assert.deepEqual(await storage(), []);
    } finally {
      await client.stop();
    }
  });

  test('SIGINT closes the window with status 0', async (t) => {
    const client = await startDrivenWindow(xvfb.display, {
      env: { NEXT_PUBLIC_API_URL: service.url, NEXT_PUBLIC_WS_URL: `${service.url.replace('http:', 'ws:')}/ws` },
    });
    try {
      await waitFor('the bridge', () => client.session.execute('return typeof window.tamrok === "object"'));
      const { status, ms } = await signalAndTime(client, 'SIGINT');
      t.diagnostic(`exit ${status} ${ms} ms after SIGINT`);
      assert.equal(status, 0);
      assert.ok(ms < EXIT_LIMIT_MS, `ended ${ms} ms after the signal`);
    } finally {
      await client.stop();
    }
  });
});
