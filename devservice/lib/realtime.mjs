// Realtime endpoint "/ws": authenticated WebSocket connections, delivery of
// service messages to every open connection of a user, and forwarding of
// client messages addressed with "to".

import { STATUS_CODES } from 'node:http';
import { WebSocket, WebSocketServer } from 'ws';
import { rawMember } from './rawjson.mjs';

// The largest client message accepted; a longer frame ends the connection (ws
// closes it with 1009). It is the client's own bound on what it reads, so any
// message forwarded to a client fits it, and it holds the manifest of a folder
// of 100,000 files (about 14 MiB) several times over.
export const MAX_MESSAGE_BYTES = 64 * 1024 * 1024;

// A message frame: "type", "from" always, "to" and "payload" only when set.
// `payloadText` is JSON text inserted as it is.
export function encodeMessage(type, from, to, payloadText) {
  let text = `{"type":${JSON.stringify(type)},"from":${JSON.stringify(from ?? '')}`;
  if (to) text += `,"to":${JSON.stringify(to)}`;
  if (payloadText !== undefined) text += `,"payload":${payloadText}`;
  return `${text}}`;
}

export function createRealtime({ resolveToken, pingIntervalMs, pongTimeoutMs }) {
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES });
  const connections = new Map(); // user id -> Set of sockets
  const connectListeners = [];
  let refusals = { count: 0, status: 503, body: 'realtime endpoint unavailable' };

  const pinger = setInterval(() => {
    for (const set of connections.values()) {
      for (const ws of set) if (ws.readyState === WebSocket.OPEN) ws.ping();
    }
  }, pingIntervalMs);
  pinger.unref();

  function refuse(socket, status, body) {
    const bytes = Buffer.from(body, 'utf8');
    socket.write(
      `HTTP/1.1 ${status} ${STATUS_CODES[status] ?? 'Refused'}\r\n` +
        'Content-Type: text/plain; charset=utf-8\r\n' +
        `Content-Length: ${bytes.length}\r\nConnection: close\r\n\r\n`,
    );
    socket.end(bytes);
  }

  function handleUpgrade(req, socket, head) {
    socket.on('error', () => {});
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname !== '/ws') return refuse(socket, 404, 'not found');
    if (refusals.count > 0) {
      refusals.count--;
      return refuse(socket, refusals.status, refusals.body);
    }
    const userId = resolveToken(url.searchParams.get('token') ?? '');
    if (!userId) return refuse(socket, 401, 'missing or invalid token');
    wss.handleUpgrade(req, socket, head, (ws) => attach(ws, userId));
  }

  function attach(ws, userId) {
    let set = connections.get(userId);
    if (!set) connections.set(userId, (set = new Set()));
    set.add(ws);

    // Ended when no pong arrives in time; every pong restarts the wait.
    const pongTimer = setTimeout(() => ws.terminate(), pongTimeoutMs);
    pongTimer.unref();
    ws.on('pong', () => pongTimer.refresh());
    ws.on('error', () => {});
    ws.on('message', (data, isBinary) => {
      if (!isBinary) forward(userId, data.toString('utf8'));
    });
    ws.on('close', () => {
      clearTimeout(pongTimer);
      set.delete(ws);
      if (set.size === 0 && connections.get(userId) === set) connections.delete(userId);
    });

    // Listeners greet only the new connection, not the user's other ones.
    const greet = (type, from, payload) => {
      if (ws.readyState === WebSocket.OPEN) ws.send(encodeMessage(type, from, userId, JSON.stringify(payload)));
    };
    for (const listener of connectListeners) listener(userId, greet);
  }

  // Frames that are not a JSON object with a string "type" and a non-empty
  // "to" have nobody to go to and are dropped without ending the connection.
  function forward(senderId, text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    if (message === null || typeof message !== 'object' || Array.isArray(message)) return;
    if (typeof message.type !== 'string' || typeof message.to !== 'string' || message.to === '') return;
    const payloadText = rawMember(text, 'payload');
    sendRaw(message.to, encodeMessage(message.type, senderId, message.to, payloadText));
  }

  function sendRaw(userId, frame) {
    let delivered = 0;
    for (const ws of connections.get(userId) ?? []) {
      if (ws.readyState !== WebSocket.OPEN) continue;
      ws.send(frame);
      delivered++;
    }
    return delivered;
  }

  // A service message to a user; `payload` is a plain value or undefined.
  function send(userId, type, from, payload) {
    const payloadText = payload === undefined ? undefined : JSON.stringify(payload);
    return sendRaw(userId, encodeMessage(type, from, userId, payloadText));
  }

  // Dropping without a close frame looks to the client like a lost network,
  // which is what its reconnection logic is there for.
  function drop(userId) {
    let dropped = 0;
    for (const [id, set] of connections) {
      if (userId && id !== userId) continue;
      for (const ws of set) {
        ws.terminate();
        dropped++;
      }
    }
    return dropped;
  }

  return {
    handleUpgrade,
    send,
    sendRaw,
    drop,
    isOnline: (userId) => (connections.get(userId)?.size ?? 0) > 0,
    onlineCounts: () => Object.fromEntries([...connections].map(([id, set]) => [id, set.size])),
    onConnect: (listener) => connectListeners.push(listener),
    refuseUpgrades(count, status = 503, body = 'realtime endpoint unavailable') {
      refusals = { count, status, body };
    },
    close() {
      clearInterval(pinger);
      drop();
      wss.close();
    },
  };
}
