// The session bus of the window's desktop tests: stand-ins for the desktop's services on a bus
// of their own (desktop_services.py under dbus-run-session), a slow proxy in front of such a bus,
// and a client started directly on one.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { clientEnv, waitFor, windowBin } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

// The stand-in services on a bus of their own; resolves to {address, records, click(id), stop()}.
export async function startDesktopServices(args = []) {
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
    // The portal stand-in's colour scheme (started with --portal-scheme): 0 none, 1 dark, 2 light.
    setScheme(n) {
      child.stdin.write(`scheme ${n}\n`);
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
export async function startSlowBus(address, dir, delayMs) {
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


// The environment of a client on the stand-ins' bus. GTK's accessibility bridge stays off: it
// would start an accessibility bus from that session bus, which outlives the test.
export function onPrivateBus(address) {
  return { DBUS_SESSION_BUS_ADDRESS: address, NO_AT_BRIDGE: '1' };
}

// Runs build/tamrok on `display` with `env`; resolves to {exited, stdout()}.
export function startPlainClient(home, env) {
  const child = spawn(windowBin, [], { cwd: home, env: clientEnv(home, env), stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.setEncoding('utf8').on('data', (c) => (out += c));
  child.stderr.setEncoding('utf8').on('data', (c) => (out += c));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, exited, stdout: () => out };
}
