// Helpers for the stand-in's own tests. Kept outside test/ so that the test
// runner does not take this file for a test file.

import { randomBytes } from 'node:crypto';
import { request } from 'node:http';
import { WebSocket } from 'ws';
import { startServer } from '../server.mjs';

// Starts a service on an ephemeral port for one test and stops it after.
export async function startService(t, options = {}) {
  const service = await startServer({ port: 0, test: true, ...options });
  t.after(() => service.close());
  return {
    ...service,
    api: (method, path, opts) => api(service.port, method, path, opts),
    register: (name) => registerUser(service.port, name),
    connect: (token, opts) => connectRealtime(service.port, token, opts),
    upload: (token, recipientId, opts) => upload(service.port, token, recipientId, opts),
    download: (token, id) => download(service.port, token, id),
  };
}

// One HTTP exchange on 127.0.0.1. `json` is sent as a JSON body; the reply
// body is returned as text and, when it parses, as `json`.
export function api(port, method, path, { token, json, body, headers = {} } = {}) {
  const sendHeaders = { ...headers };
  if (token) sendHeaders.Authorization = `Bearer ${token}`;
  let payload = body;
  if (json !== undefined) {
    payload = JSON.stringify(json);
    sendHeaders['Content-Type'] = 'application/json';
  }
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, method, path, headers: sendHeaders }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let parsed;
        try {
          parsed = JSON.parse(text);
        } catch {
          parsed = undefined;
        }
        resolve({ status: res.statusCode, headers: res.headers, text, json: parsed });
      });
    });
    req.on('error', reject);
    req.end(payload);
  });
}

let userCounter = 0;

export async function registerUser(port, name = `user${++userCounter}`) {
  const email = `${name}-${randomBytes(3).toString('hex')}@example.test`;
  const password = 'correct horse';
  const res = await api(port, 'POST', '/api/v1/auth/register', { json: { email, password, username: name } });
  if (res.status !== 201) throw new Error(`register failed: ${res.status} ${res.text}`);
  return { id: res.json.user_id, token: res.json.access_token, email, password, username: name };
}

// A realtime connection whose messages are queued so that a test can wait
// for the next one of a kind without racing its arrival.
export function connectRealtime(port, token, { autoPong = true } = {}) {
  const ws = new WebSocket(`ws://127.0.0.1:${port}/ws?token=${encodeURIComponent(token)}`, { autoPong });
  const queue = [];
  const waiters = [];
  let isClosed = false;
  const closed = new Promise((resolve) =>
    ws.on('close', (code) => {
      isClosed = true;
      // A wait that can no longer be met fails instead of hanging the test.
      for (const waiter of waiters.splice(0)) waiter.reject(new Error(`connection closed (${code}) while waiting`));
      resolve(code);
    }),
  );
  ws.on('error', () => {});
  ws.on('message', (data) => {
    const frame = data.toString('utf8');
    queue.push(frame);
    flush();
  });

  function flush() {
    for (let i = 0; i < waiters.length; i++) {
      const waiter = waiters[i];
      const index = queue.findIndex((frame) => waiter.match(frame));
      if (index === -1) continue;
      const [frame] = queue.splice(index, 1);
      waiters.splice(i--, 1);
      waiter.resolve(frame);
    }
  }

  // Resolves with the raw text of the next frame whose "type" is `type`.
  function nextRaw(type) {
    return new Promise((resolve, reject) => {
      waiters.push({ match: (frame) => safeParse(frame)?.type === type, resolve, reject });
      flush();
      if (isClosed) for (const waiter of waiters.splice(0)) waiter.reject(new Error('connection closed'));
    });
  }

  return {
    ws,
    closed,
    opened: new Promise((resolve, reject) => {
      ws.once('open', resolve);
      ws.once('unexpected-response', (_req, res) => reject(Object.assign(new Error('refused'), { status: res.statusCode })));
    }),
    nextRaw,
    next: async (type) => JSON.parse(await nextRaw(type)),
    pending: () => queue.map(safeParse),
    send: (message) => ws.send(typeof message === 'string' ? message : JSON.stringify(message)),
    close: () => ws.close(),
  };
}

function safeParse(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

// Sends a file the way the client does: one multipart part named "file",
// streamed with chunked coding and no declared length.
export function upload(port, token, recipientId, { transferId, filename = 'hello.txt', content = 'hello', partName = 'file' } = {}) {
  const boundary = `----kit${randomBytes(8).toString('hex')}`;
  const escaped = filename.replace(/[\\"]/g, (c) => `\\${c}`);
  const head = Buffer.from(
    `--${boundary}\r\nContent-Disposition: form-data; name="${partName}"; filename="${escaped}"\r\n` +
      'Content-Type: application/octet-stream\r\n\r\n',
  );
  const tail = Buffer.from(`\r\n--${boundary}--\r\n`);
  const headers = { 'Content-Type': `multipart/form-data; boundary=${boundary}`, 'Transfer-Encoding': 'chunked' };
  if (transferId !== undefined) headers['X-Transfer-Id'] = transferId;
  if (token) headers.Authorization = `Bearer ${token}`;
  return new Promise((resolve, reject) => {
    const req = request(
      { host: '127.0.0.1', port, method: 'POST', path: `/api/v1/relay/upload/${recipientId}`, headers },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          resolve({ status: res.statusCode, text, json: safeParse(text) });
        });
      },
    );
    req.on('error', reject);
    req.write(head);
    req.write(Buffer.from(content));
    req.end(tail);
  });
}

// Downloads with plain http so that a body cut short is seen as such:
// `complete` is false when the connection ended before Content-Length bytes.
export function download(port, token, id) {
  return new Promise((resolve, reject) => {
    const req = request(
      {
        host: '127.0.0.1',
        port,
        method: 'GET',
        path: `/api/v1/relay/download/${id}`,
        headers: token ? { Authorization: `Bearer ${token}` } : {},
      },
      (res) => {
        const chunks = [];
        let done = false;
        res.on('data', (c) => chunks.push(c));
        const finish = (complete) => {
          if (done) return;
          done = true;
          resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks), complete });
        };
        res.on('end', () => finish(true));
        res.on('aborted', () => finish(false));
        res.on('error', () => finish(false));
        res.on('close', () => finish(res.complete));
      },
    );
    req.on('error', reject);
    req.end();
  });
}
