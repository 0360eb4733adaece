// Shared pieces of the fault tests: a devhost signed in against the stand-in service (directly or
// through a gate), files sent straight to the service, a TCP gate that can hold a transfer in
// flight, a recording HTTP server for redirect targets, and folder listings. Everything listens
// on 127.0.0.1 and is stopped by the test that started it.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { connect, createServer as createTcpServer } from 'node:net';
import { readdir } from 'node:fs/promises';
import { BridgeClient, startDevhost } from '../devhost/harness.mjs';
import { control, memoryKiB, MiB, nextOf, resetPeak, waitFor } from '../load/kit.mjs';
import { patience, register, startService } from '../page/screensHarness.mjs';

export { control, memoryKiB, MiB, nextOf, patience, register, resetPeak, startService, waitFor };

export const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

export async function serviceState(service) {
  return (await fetch(`${service.url}/__test/state`)).json();
}

/** Polls the service's state until `check` accepts it; resolves to that state. */
export function waitForState(service, what, check) {
  return waitFor(what, async () => {
    const state = await serviceState(service);
    return check(state) ? state : null;
  });
}

/**
 * A devhost signed in as `account`, its API address `apiURL` (the service's own by default, or
 * a gate in front of it); the realtime address is always the service's. The bridge client
 * ignores socket errors, so a test may end the process under it.
 */
export async function signedInDevhost(service, account, { apiURL = service.url } = {}) {
  const devhost = await startDevhost({
    env: { NEXT_PUBLIC_API_URL: apiURL, NEXT_PUBLIC_WS_URL: `${service.url.replace('http:', 'ws:')}/ws` },
  });
  const bridge = await BridgeClient.connect(devhost.bridgeURL());
  bridge.ws.on('error', () => {});
  await bridge.result('Login', account.email, account.password);
  return {
    devhost,
    bridge,
    async stop() {
      bridge.close();
      return devhost.stop();
    },
  };
}

/** Sends `bytes` as `filename` from `sender` to `recipientId` straight to the service. */
export async function sendThroughService(service, sender, recipientId, bytes, filename = 'file.bin') {
  const form = new FormData();
  form.append('file', new Blob([bytes]), filename);
  const res = await fetch(`${service.url}/api/v1/relay/upload/${recipientId}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${sender.access_token}` },
    body: form,
  });
  if (res.status !== 201) throw new Error(`upload: ${res.status} ${await res.text()}`);
  return res.json();
}

/** The transfer records `account` sees (sent and received), from the service. */
export async function transfersOf(service, account) {
  return service.api('GET', '/api/v1/transfers', { token: account.access_token });
}

/** Names in `dir`, sorted (one level). */
export async function listDir(dir) {
  return (await readdir(dir)).sort();
}

/**
 * A TCP gate on 127.0.0.1 in front of `targetPort`. Each connection is forwarded both ways.
 * `holdAfter(direction, bytes)` lets that many more bytes through in that direction ('up':
 * client to service, 'down': service to client), over all connections, and then stops reading
 * from that direction's senders, so the transfer stays in flight with its bytes waiting in the
 * sockets; `release()` lets everything flow again.
 */
export async function startGate(targetPort) {
  const pairs = new Set();
  const budget = { up: null, down: null }; // bytes left before holding; null: not armed
  const held = { up: false, down: false };
  const sources = (direction) => [...pairs].map((p) => (direction === 'up' ? p.client : p.upstream));

  function hold(direction) {
    held[direction] = true;
    for (const socket of sources(direction)) socket.pause();
  }

  function forward(from, to, direction) {
    from.on('data', (chunk) => {
      if (!to.write(chunk)) {
        from.pause();
        to.once('drain', () => held[direction] || from.resume());
      }
      if (budget[direction] !== null) {
        budget[direction] -= chunk.length;
        if (budget[direction] <= 0 && !held[direction]) hold(direction);
      }
    });
    from.on('error', () => to.destroy());
    // The service's side ends after what it sent was passed on; the client's side going away
    // (the devhost ended) takes the service's side with it at once, as it would without a gate.
    from.on('close', () => (direction === 'up' ? to.destroy() : to.end()));
  }

  const server = createTcpServer((client) => {
    const upstream = connect(targetPort, '127.0.0.1');
    const pair = { client, upstream };
    pairs.add(pair);
    let open = 2;
    const closed = () => --open === 0 && pairs.delete(pair);
    client.on('close', closed);
    upstream.on('close', closed);
    forward(client, upstream, 'up');
    forward(upstream, client, 'down');
    if (held.up) client.pause();
    if (held.down) upstream.pause();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    holdAfter(direction, bytes) {
      budget[direction] = bytes;
    },
    holding: (direction) => held[direction],
    connections: () => pairs.size,
    release() {
      for (const direction of ['up', 'down']) {
        budget[direction] = null;
        held[direction] = false;
        for (const socket of sources(direction)) socket.resume();
      }
    },
    async stop() {
      this.release();
      for (const { client, upstream } of pairs) {
        client.destroy();
        upstream.destroy();
      }
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

/**
 * An HTTP server on 127.0.0.1 that answers every request with `status` and `body` and keeps
 * each request's method, path, headers and body text.
 */
export async function startRecorder({ status = 404, body = 'nothing here' } = {}) {
  const requests = [];
  const server = createServer((req, res) => {
    const record = { method: req.method, url: req.url, headers: req.headers, body: '' };
    requests.push(record);
    req.setEncoding('utf8').on('data', (text) => (record.body += text));
    req.on('end', () => {
      res.writeHead(status, { 'Content-Type': 'text/plain' });
      res.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    requests,
    async stop() {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
