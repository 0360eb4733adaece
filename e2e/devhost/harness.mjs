// Starts tamrok-devhost as a child process and speaks its bridge protocol, for the black-box
// tests beside this file. Every process gets a fresh HOME and working folder, and the service
// addresses point at a closed loopback port, so nothing here can reach another machine.
import { spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

const here = path.dirname(fileURLToPath(import.meta.url));
export const devhostBin =
  process.env.TAMROK_DEVHOST_BIN !== undefined
    ? path.resolve(process.env.TAMROK_DEVHOST_BIN)
    : path.resolve(here, '..', '..', 'build', 'tamrok-devhost');

const READY = /^devhost listening on http:\/\/127\.0\.0\.1:(\d+)\/\?token=(\S+)$/;

// Variables the client reads; inherited values must not send a test to a real service.
const CLIENT_VARIABLES = ['NEXT_PUBLIC_API_URL', 'API_URL', 'NEXT_PUBLIC_WS_URL', 'WS_URL'];

export async function makeTempDir(prefix = 'tamrok-e2e-') {
  return mkdtemp(path.join(tmpdir(), prefix));
}

// Spawns the devhost and waits for its ready line. `env` is added to (and overrides) the
// prepared environment; `args` are its arguments (paths staged for the send screen). Resolves to a handle; rejects with the process's stderr if it exits
// before it is ready.
export async function startDevhost({ env = {}, files = {}, args = [] } = {}) {
  const home = await makeTempDir('tamrok-devhost-home-');
  // Files laid into the working folder (which is also HOME) before start, e.g. ".env".
  for (const [name, text] of Object.entries(files)) await writeFile(path.join(home, name), text);
  const childEnv = { ...process.env };
  for (const name of CLIENT_VARIABLES) delete childEnv[name];
  Object.assign(childEnv, {
    HOME: home,
    NEXT_PUBLIC_API_URL: 'http://127.0.0.1:9',
    NEXT_PUBLIC_WS_URL: 'ws://127.0.0.1:9/ws',
    ...env,
  });
  for (const [name, value] of Object.entries(childEnv)) {
    if (value === undefined) delete childEnv[name];
  }
  const child = spawn(devhostBin, args, { cwd: home, env: childEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => resolve({ code, signal }));
  });
  let stdout = '';
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (chunk) => (stderr += chunk));

  const ready = new Promise((resolve, reject) => {
    child.on('error', reject);
    child.stdout.setEncoding('utf8').on('data', (chunk) => {
      stdout += chunk;
      for (const line of stdout.split('\n').slice(0, -1)) {
        const match = READY.exec(line);
        if (match) resolve({ line, port: Number(match[1]), token: match[2] });
      }
    });
    exited.then(({ code, signal }) =>
      reject(new Error(`devhost exited (code ${code}, signal ${signal}) before ready:\n${stderr}`)),
    );
  });

  const handle = {
    child,
    home,
    exited,
    get stdout() {
      return stdout;
    },
    get stderr() {
      return stderr;
    },
    // Sends `signal` and resolves to {code, signal} once the process has ended.
    async stop(signal = 'SIGTERM') {
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      const result = await exited;
      await rm(home, { recursive: true, force: true });
      return result;
    },
  };
  try {
    Object.assign(handle, await ready);
  } catch (err) {
    await handle.stop('SIGKILL');
    throw err;
  }
  handle.base = `http://127.0.0.1:${handle.port}`;
  handle.bridgeURL = (token = handle.token) =>
    `ws://127.0.0.1:${handle.port}/bridge?token=${encodeURIComponent(token)}`;
  return handle;
}

// Resolves to the HTTP status of a WebSocket handshake that was refused, or rejects if the
// handshake succeeded. `options` go to the ws client (e.g. { origin } or { headers }).
export function refusedUpgradeStatus(url, options = {}) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(url, options);
    ws.on('unexpected-response', (_req, res) => {
      resolve(res.statusCode);
      res.resume();
      ws.terminate();
    });
    ws.on('open', () => {
      ws.terminate();
      reject(new Error(`handshake to ${url} was accepted`));
    });
    ws.on('error', () => {}); // the refusal is reported through unexpected-response
  });
}

// A raw bridge client: frames in arrival order, split into answers (matched by id; an unreadable
// frame's answer has id null) and events (an array frame counts as its events, in order).
export class BridgeClient {
  static async connect(url) {
    const client = new BridgeClient(new WebSocket(url));
    await new Promise((resolve, reject) => {
      client.ws.once('open', resolve);
      client.ws.once('error', reject);
    });
    return client;
  }

  constructor(ws) {
    this.ws = ws;
    this.frames = []; // every frame as parsed, for checks on the framing itself
    this.answers = new Map(); // String(id) -> Queue of answer frames
    this.events = new Queue();
    this.arrivals = []; // 'answer:<id>' and 'event:<name>' in arrival order
    this.nextId = 1;
    ws.on('message', (data) => {
      const frame = JSON.parse(data.toString('utf8'));
      this.frames.push(frame);
      for (const item of Array.isArray(frame) ? frame : [frame]) {
        if (typeof item.event === 'string') {
          this.arrivals.push(`event:${item.event}`);
          this.events.push(item);
        } else {
          this.arrivals.push(`answer:${item.id}`);
          this.answerQueue(item.id).push(item);
        }
      }
    });
  }

  answerQueue(id) {
    const key = String(id);
    if (!this.answers.has(key)) this.answers.set(key, new Queue());
    return this.answers.get(key);
  }

  // Sends `text` as it is and resolves with the next answer carrying `id`.
  sendRaw(text, id = null) {
    this.ws.send(text);
    return this.answerQueue(id).next();
  }

  // Sends a call and resolves with its answer frame (not just the result).
  call(method, ...args) {
    const id = this.nextId++;
    return this.sendRaw(JSON.stringify({ id, method, args }), id);
  }

  // Resolves with the result, rejects with the error text, like the page's call().
  async result(method, ...args) {
    const answer = await this.call(method, ...args);
    if ('error' in answer) throw new Error(answer.error);
    return answer.result;
  }

  nextEvent() {
    return this.events.next();
  }

  close() {
    this.ws.close();
  }
}

class Queue {
  constructor() {
    this.items = [];
    this.waiters = [];
  }
  push(item) {
    const waiter = this.waiters.shift();
    if (waiter) waiter(item);
    else this.items.push(item);
  }
  next() {
    if (this.items.length) return Promise.resolve(this.items.shift());
    return new Promise((resolve) => this.waiters.push(resolve));
  }
}
