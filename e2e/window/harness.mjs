// Runs build/tamrok for black-box tests and benchmarks: a private Xvfb display, WebKitWebDriver
// driving the window's own view (TAMROK_AUTOMATION=1), and the window's X11 capture. Every
// process gets a fresh HOME and working folder and service addresses on a closed loopback
// port, so nothing here can reach another machine. Each helper stops what it started.
import { execFile, spawn } from 'node:child_process';
import { access, chmod, mkdtemp, readFile, readdir, readlink, realpath, rm, writeFile } from 'node:fs/promises';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
export const windowBin =
  process.env.TAMROK_BIN !== undefined
    ? path.resolve(process.env.TAMROK_BIN)
    : path.resolve(here, '..', '..', 'build', 'tamrok');

const CLIENT_VARIABLES = ['NEXT_PUBLIC_API_URL', 'API_URL', 'NEXT_PUBLIC_WS_URL', 'WS_URL'];

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `probe` until it returns a value other than undefined/false, or throws after `limitMs`.
export async function waitFor(what, probe, limitMs = 60000, everyMs = 50) {
  const deadline = Date.now() + limitMs;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== false) return value;
    } catch (err) {
      last = err;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? `: ${last}` : ''}`);
    await sleep(everyMs);
  }
}

export async function makeTempDir(prefix) {
  return mkdtemp(path.join(tmpdir(), prefix));
}

// The environment of a client process: the caller's, minus anything that could point it at a
// real service or a real desktop session, plus `extra`.
export function clientEnv(home, extra = {}) {
  const env = { ...process.env };
  for (const name of CLIENT_VARIABLES) delete env[name];
  Object.assign(env, {
    HOME: home,
    NEXT_PUBLIC_API_URL: 'http://127.0.0.1:9',
    NEXT_PUBLIC_WS_URL: 'ws://127.0.0.1:9/ws',
    // No session bus unless a test brings its own: windows of one test never find each other
    // (one instance per session) nor the desktop of whoever runs the tests.
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(home, 'no-session-bus')}`,
    ...extra,
  });
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete env[name];
  return env;
}

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// A private X server; resolves to {display, stop()}. Xvfb picks a free display number itself.
// -noreset: by default the server resets when its last client goes (a window process that
// exits, one xwininfo), and a connection made during the reset fails with "unable to open
// display" (about one in twenty-five while short-lived clients come and go).
export async function startXvfb() {
  const args = ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp', '-noreset'];
  const child = spawn('Xvfb', args, {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (c) => (stderr += c));
  const display = await new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].setEncoding('utf8').on('data', (c) => {
      text += c;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`Xvfb exited (${code}): ${stderr}`)));
  });
  return {
    display,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.on('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
    },
  };
}

// The window on `display` whose title is `title`: {id, width, height, x, y} (x, y on the
// screen), or undefined.
export async function findWindow(display, title = 'Tamrok') {
  const { stdout } = await run('xwininfo', ['-display', display, '-root', '-tree']);
  for (const line of stdout.split('\n')) {
    const m = /^\s*(0x[0-9a-f]+) "([^"]*)": .*?\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)/.exec(line);
    if (m && m[2] === title) {
      return { id: m[1], width: Number(m[3]), height: Number(m[4]), x: Number(m[5]), y: Number(m[6]) };
    }
  }
  return undefined;
}

// The test tool `name` (name.c here), built into `workDir` on first use with the system's compiler.
async function testTool(name, packages, workDir) {
  const tool = path.join(workDir, name);
  if (!(await access(tool).then(() => true, () => false))) {
    const { stdout } = await run('pkg-config', ['--cflags', '--libs', ...packages]);
    await run('cc', ['-o', tool, path.join(here, `${name}.c`), ...stdout.trim().split(/\s+/)]);
  }
  return tool;
}

// Drags `paths` from a window of a small test tool (drag_source.c) and drops them at screen
// point (x, y) on `display`.
export async function dragFilesTo(display, x, y, paths, workDir) {
  const dragTool = await testTool('drag_source', ['gtk+-3.0', 'xtst', 'x11'], workDir);
  const uris = paths.map((p) => pathToFileURL(p).href);
  await run(dragTool, [String(x), String(y), ...uris], { env: { ...process.env, DISPLAY: display }, timeout: 60000 });
}

// Types `steps` into the window `windowId` on `display` through the keyboard (type_keys.c):
// plain text is typed as it stands, "=Return" or "=ctrl+a" press one key.
export async function typeKeys(display, windowId, steps, workDir) {
  const typeTool = await testTool('type_keys', ['xtst', 'x11'], workDir);
  await run(typeTool, [windowId, ...steps], { env: { ...process.env, DISPLAY: display }, timeout: 60000 });
}

// Asks the window `windowId` on `display` to close, as a window manager's close button does
// (close_window.c: a WM_DELETE_WINDOW message).
export async function closeWindow(display, windowId, workDir) {
  const tool = await testTool('close_window', ['x11'], workDir);
  await run(tool, [windowId], { env: { ...process.env, DISPLAY: display }, timeout: 60000 });
}

// The top-level windows titled `title` on `display` that belong to the process `pid`.
export async function windowsOfProcess(display, pid, title = 'Tamrok') {
  const { stdout } = await run('xwininfo', ['-display', display, '-root', '-children']);
  const owned = [];
  for (const m of stdout.matchAll(/^\s*(0x[0-9a-f]+) "([^"]*)"/gm)) {
    if (m[2] !== title) continue;
    const { stdout: prop } = await run('xprop', ['-display', display, '-id', m[1], '_NET_WM_PID']).catch(() => ({ stdout: '' }));
    if (prop.trim().endsWith(`= ${pid}`)) owned.push(m[1]);
  }
  return owned;
}

// Closes the windows of the process `pid` as a user would, asking again while it runs (a
// window found while the process was still setting up may be gone already), and resolves to
// `exited`'s value once the process has ended.
export async function closeProcessWindows(display, pid, exited, workDir, limitMs = 60000) {
  let status;
  await waitFor(
    'the closed window to end the process',
    async () => {
      for (const id of await windowsOfProcess(display, pid).catch(() => [])) {
        await closeWindow(display, id, workDir).catch(() => {});
      }
      status = await Promise.race([exited, sleep(2000).then(() => undefined)]);
      return status;
    },
    limitMs,
    0,
  );
  return status;
}

// Captures the window into `file` (PNG) and resolves to its number of distinct colours.
export async function captureWindow(display, windowId, file) {
  await run('import', ['-display', display, '-window', windowId, file]);
  const { stdout } = await run('identify', ['-format', '%k', file]);
  return Number(stdout.trim());
}

// The id inside a WebDriver element reference.
function elementId(element) {
  return element['element-6066-11e4-a52e-4f735466cecf'];
}

// Minimal WebDriver client for the few commands the tests need.
class WebDriverSession {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }
  async command(method, suffix, body) {
    const res = await fetch(`${this.base}/session/${this.id}${suffix}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${suffix}: ${JSON.stringify(json.value)}`);
    return json.value;
  }
  execute(script, args = []) {
    return this.command('POST', '/execute/sync', { script, args });
  }
  // `script`'s last argument is the callback that ends it.
  executeAsync(script, args = []) {
    return this.command('POST', '/execute/async', { script, args });
  }
  closeWindow() {
    return this.command('DELETE', '/window');
  }
  // The first element matching the XPath `xpath`, as a WebDriver element reference.
  findElement(xpath) {
    return this.command('POST', '/element', { using: 'xpath', value: xpath });
  }
  async findElements(xpath) {
    return this.command('POST', '/elements', { using: 'xpath', value: xpath });
  }
  click(element) {
    return this.command('POST', `/element/${elementId(element)}/click`, {});
  }
  // Types `text` into `element` through the driver's keyboard, as a user would.
  sendKeys(element, text) {
    return this.command('POST', `/element/${elementId(element)}/value`, { text });
  }
  // The page's rendered text, as a user reads it.
  visibleText() {
    return this.execute('return document.body.innerText');
  }
  async end() {
    await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE' }).catch(() => {});
  }
}

// The process ID of the client that a driven window's wrapper started in `home` (its working
// folder), or undefined while there is none.
export async function windowProcessId(home) {
  const exe = await realpath(windowBin);
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const [bin, cwd] = await Promise.all([readlink(`/proc/${entry}/exe`), readlink(`/proc/${entry}/cwd`)]);
      if (bin === exe && cwd === home) return Number(entry);
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return undefined;
}

// Starts WebKitWebDriver and, through it, build/tamrok on `display`. The client runs through a
// small wrapper that records its exit status, since WebDriver is the one that starts it.
// Resolves to {session, exitStatus(), stdout(), stop()}.
export async function startDrivenWindow(display, { env = {} } = {}) {
  const home = await makeTempDir('tamrok-window-');
  const statusFile = path.join(home, 'exit-status');
  const wrapper = path.join(home, 'run-tamrok');
  await writeFile(
    wrapper,
    `#!/bin/sh\ncd "${home}"\n"${windowBin}" >"${home}/stdout.log" 2>"${home}/stderr.log"\necho $? >"${statusFile}.tmp"\nmv "${statusFile}.tmp" "${statusFile}"\n`,
  );
  await chmod(wrapper, 0o755);
  const port = await freePort();
  const driverEnv = clientEnv(home, { DISPLAY: display, TAMROK_AUTOMATION: '1', WAYLAND_DISPLAY: undefined, ...env });
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { cwd: home, env: driverEnv, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  const stopDriver = async () => {
    if (driver.exitCode === null && driver.signalCode === null) {
      const exited = new Promise((resolve) => driver.on('exit', resolve));
      driver.kill('SIGTERM');
      await exited;
    }
  };
  try {
    await waitFor('WebKitWebDriver', async () => (await fetch(`${base}/status`)).ok, 30000);
    const res = await fetch(`${base}/session`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: { 'webkitgtk:browserOptions': { binary: wrapper, args: ['--automation'] } },
        },
      }),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`new session: ${JSON.stringify(json.value)}`);
    const session = new WebDriverSession(base, json.value.sessionId);
    return {
      session,
      home,
      async exitStatus(limitMs = 30000) {
        const text = await waitFor('the client to exit', () => readFile(statusFile, 'utf8'), limitMs);
        return Number(text.trim());
      },
      stdout: () => readFile(path.join(home, 'stdout.log'), 'utf8').catch(() => ''),
      stderr: () => readFile(path.join(home, 'stderr.log'), 'utf8').catch(() => ''),
      async stop() {
        await session.end();
        // Ending the session closes the window; the client may still be writing into its HOME
        // (logs, the file chooser's recent list) until it has exited.
        await waitFor('the client to exit', () => access(statusFile).then(() => true), 30000).catch(() => {});
        await stopDriver();
        await rm(home, { recursive: true, force: true, maxRetries: 5 });
      },
    };
  } catch (err) {
    await stopDriver();
    await rm(home, { recursive: true, force: true });
    throw err;
  }
}

// Calls the bound operation `method` from the page in a WebDriver `session`; resolves to
// {ok: value} or {err: text}.
export function callInPage(session, method, ...args) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.tamrok.call(arguments[0], ...arguments[1]).then((v) => done({ ok: v }), (e) => done({ err: String(e) }));`,
    [method, args],
  );
}
