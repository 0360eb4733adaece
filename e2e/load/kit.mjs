// Shared pieces of the load tests: a signed-in devhost against the stand-in service (a child
// process, so a flood is written at full speed whatever this process is doing), the service's
// test controls, a lean bridge client for floods, and readings of a process from /proc.
// Everything listens on 127.0.0.1 and is stopped by the test that started it.
import { readFile, readdir, writeFile } from 'node:fs/promises';
import WebSocket from 'ws';
import { BridgeClient, startDevhost } from '../devhost/harness.mjs';
import { patience, register, startService } from '../page/screensHarness.mjs';

export { patience, startService };

/** A devhost pointed at `service`, signed in as a new account, with a BridgeClient. */
export async function signedInClient(service, name, { bridge: makeBridge = BridgeClient.connect } = {}) {
  const account = await register(service, name);
  const devhost = await startDevhost({
    env: { NEXT_PUBLIC_API_URL: service.url, NEXT_PUBLIC_WS_URL: `${service.url.replace('http:', 'ws:')}/ws` },
  });
  const bridge = await makeBridge(devhost.bridgeURL());
  await bridge.result('Login', account.email, account.password);
  return {
    account,
    devhost,
    bridge,
    async stop() {
      bridge.close();
      return devhost.stop();
    },
  };
}

/** POSTs a test control of the service; resolves to its JSON answer (null for 204). */
export async function control(service, name, body = {}) {
  const res = await fetch(`${service.url}/__test/${name}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`/__test/${name}: ${res.status} ${await res.text()}`);
  return res.status === 204 ? null : res.json();
}

export async function openConnections(service, userId) {
  const state = await (await fetch(`${service.url}/__test/state`)).json();
  return state.connections[userId] ?? 0;
}

/** Polls `check` until it returns a truthy value, which it resolves to; fails after `timeout`. */
export async function waitFor(what, check, { timeout = patience, interval = 50 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

/** The next event named one of `names` from a BridgeClient, skipping the others. */
export async function nextOf(bridge, ...names) {
  for (;;) {
    const event = await bridge.nextEvent();
    if (names.includes(event.event)) return event;
  }
}

// ---- readings of a running process ----

/** VmRSS and VmHWM (peak resident size) of `pid`, in KiB. */
export async function memoryKiB(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)[1]);
  return { rss: field('VmRSS'), hwm: field('VmHWM') };
}

/** Resets the peak resident size of `pid` to its current size; false where the kernel refuses. */
export async function resetPeak(pid) {
  try {
    await writeFile(`/proc/${pid}/clear_refs`, '5');
    return true;
  } catch {
    return false;
  }
}

export async function threadCount(pid) {
  return (await readdir(`/proc/${pid}/task`)).length;
}

/** Waits until `read` gives the same value `times` polls in a row and resolves to it. */
export async function settled(what, read, { times = 10, interval = 100, timeout = patience, same = (a, b) => a === b } = {}) {
  let last;
  let run = 0;
  return waitFor(
    what,
    async () => {
      const value = await read();
      run = run > 0 && same(value, last) ? run + 1 : 1;
      last = value;
      return run >= times ? { value } : null;
    },
    { timeout, interval },
  ).then((r) => r.value);
}

export const MiB = (kib) => Math.round((kib / 1024) * 10) / 10;

// ---- a bridge client that keeps nothing ----

/**
 * Speaks the devhost bridge like BridgeClient but hands every event to `onEvent` and keeps no
 * history, so a flood of hundreds of thousands of events costs this process no memory. Calls
 * resolve to their answer frames; `arrival` numbers every event and answer in arrival order.
 */
export class LeanBridge {
  // `onEvent(event, arrival)` may be replaced at any time.
  static async connect(url, onEvent = () => {}) {
    const bridge = new LeanBridge(new WebSocket(url), onEvent);
    await new Promise((resolve, reject) => {
      bridge.ws.once('open', resolve);
      bridge.ws.once('error', reject);
    });
    return bridge;
  }

  constructor(ws, onEvent) {
    this.ws = ws;
    this.onEvent = onEvent;
    this.arrivals = 0;
    this.waiting = new Map(); // id -> resolve
    this.nextId = 1;
    ws.on('message', (data) => {
      const frame = JSON.parse(data.toString('utf8'));
      for (const item of Array.isArray(frame) ? frame : [frame]) {
        const arrival = ++this.arrivals;
        if (typeof item.event === 'string') {
          this.onEvent(item, arrival);
        } else {
          const resolve = this.waiting.get(item.id);
          this.waiting.delete(item.id);
          resolve?.({ ...item, arrival });
        }
      }
    });
  }

  call(method, ...args) {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.waiting.set(id, resolve);
      this.ws.send(JSON.stringify({ id, method, args }));
    });
  }

  async result(method, ...args) {
    const answer = await this.call(method, ...args);
    if ('error' in answer) throw new Error(answer.error);
    return answer.result;
  }

  /** Stops reading the socket, so the devhost's writes back up as behind a stalled page. */
  pause() {
    this.ws.pause();
  }

  resume() {
    this.ws.resume();
  }

  close() {
    this.ws.close();
  }
}
