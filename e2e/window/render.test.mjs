// How the window renders: with the web view painting on the CPU (the default) the window
// process itself maps no GL driver (GTK picks no GL visual, WebKit opens no EGL display there),
// while the page still paints; with WebKit's own acceleration policy the page paints too.
// Nothing here is timed: each case waits for the page's first frame, then reads the process's
// own memory map.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFile, rm } from 'node:fs/promises';
import { after, before, describe, test } from 'node:test';
import { clientEnv, makeTempDir, startXvfb, waitFor, windowBin } from './harness.mjs';

// Libraries of a GL driver: the vendor libraries of the GL dispatch layer, the DRI drivers
// and the compiler they bring.
const GL_DRIVER = /\/(libEGL_mesa|libGLX_mesa)[^/\n]*$|\/dri\/[^/\n]+_dri\.so$|\/libLLVM[^/\n]*$/m;

// Starts the window with `env` and resolves once its page has painted: {child, stop()}.
async function startPainted(display, home, env) {
  const child = spawn(windowBin, [], {
    cwd: home,
    env: clientEnv(home, { DISPLAY: display, WAYLAND_DISPLAY: undefined, TAMROK_BENCH_FIRST_FRAME: '1', ...env }),
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let err = '';
  child.stderr.setEncoding('utf8').on('data', (c) => (err += c));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await exited;
  };
  try {
    await waitFor('the first frame', () => /^first frame$/m.test(err) || child.exitCode !== null);
    assert.match(err, /^first frame$/m, `the page never painted: ${err}`);
  } catch (e) {
    await stop();
    throw e;
  }
  return { child, stop };
}

describe('window rendering', () => {
  let xvfb;
  let home;

  before(async () => {
    xvfb = await startXvfb();
    home = await makeTempDir('tamrok-window-render-');
  });

  after(async () => {
    await xvfb?.stop();
    if (home) await rm(home, { recursive: true, force: true });
  });

  const cases = [
    // Whatever the test's own environment holds, the window decides these itself.
    { name: 'painting on the CPU (the default)', env: {}, driverInWindowProcess: false },
    { name: 'WebKit\'s own acceleration policy', env: { TAMROK_WEBVIEW_ACCELERATION: 'on-demand' } },
  ];
  for (const { name, env, driverInWindowProcess } of cases) {
    test(`${name}: the page paints${driverInWindowProcess === false ? ', and the window process maps no GL driver' : ''}`, async () => {
      const cleared = {
        GDK_GL: undefined,
        WEBKIT_DISABLE_COMPOSITING_MODE: undefined,
        WEBKIT_DISABLE_DMABUF_RENDERER: undefined,
        __EGL_VENDOR_LIBRARY_FILENAMES: undefined,
        __EGL_VENDOR_LIBRARY_DIRS: undefined,
      };
      const window = await startPainted(xvfb.display, home, { ...cleared, ...env });
      try {
        if (driverInWindowProcess === false) {
          const maps = await readFile(`/proc/${window.child.pid}/maps`, 'utf8');
          const found = maps.split('\n').find((line) => GL_DRIVER.test(line));
          assert.equal(found, undefined, `the window process maps ${found}`);
        }
      } finally {
        await window.stop();
      }
    });
  }
});
