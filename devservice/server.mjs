// Local stand-in for the Tamrok service: the HTTP/JSON API under /api/v1/,
// the relay and the realtime endpoint /ws, all on 127.0.0.1.
//
//   node devservice/server.mjs     (DEVSERVICE_PORT, DEVSERVICE_DATA, DEVSERVICE_TEST, ...)
//
// Tests import startServer() instead and run it on an ephemeral port.

import { mkdirSync, mkdtempSync, realpathSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { registerAccountRoutes, resolveAccessToken } from './lib/accounts.mjs';
import { registerContactRoutes } from './lib/contacts.mjs';
import { bearerToken, HttpError, Router, sendText } from './lib/http.mjs';
import { createNotifier, DEFAULT_VAPID_PUBLIC_KEY, registerNotificationRoutes } from './lib/notifications.mjs';
import { createRealtime } from './lib/realtime.mjs';
import { registerRelayRoutes } from './lib/relay.mjs';
import { createState } from './lib/state.mjs';
import { applyFault, createFaults, registerTestRoutes } from './lib/testcontrols.mjs';

const HOST = '127.0.0.1';

export async function startServer({
  port = 0,
  dataDir,
  test = false,
  vapidPublicKey = DEFAULT_VAPID_PUBLIC_KEY,
  pingIntervalMs = 50_000,
  pongTimeoutMs = 60_000,
  log = false,
} = {}) {
  // A named folder is the caller's and is kept with the relay files in it,
  // for inspection; a folder of our own goes away with the server.
  const keepData = Boolean(dataDir);
  if (keepData) mkdirSync(dataDir, { recursive: true });
  else dataDir = mkdtempSync(join(tmpdir(), 'devservice-'));

  const state = createState();
  const realtime = createRealtime({
    resolveToken: (token) => resolveAccessToken(state, token),
    pingIntervalMs,
    pongTimeoutMs,
  });
  const faults = test ? createFaults() : null;
  let boundPort = port;
  const ctx = {
    state,
    realtime,
    faults,
    dataDir,
    notify: createNotifier(state, realtime),
    options: { vapidPublicKey },
    baseUrl: () => `http://${HOST}:${boundPort}`,
  };

  const router = new Router();
  registerAccountRoutes(router, ctx);
  registerContactRoutes(router, ctx);
  registerNotificationRoutes(router, ctx);
  registerRelayRoutes(router, ctx);
  if (test) registerTestRoutes(router, ctx);

  async function handle(req, res) {
    const url = new URL(req.url, `http://${HOST}`);
    const isTestControl = url.pathname.startsWith('/__test/');
    if (faults && !isTestControl) {
      const rule = faults.take(req.method, url.pathname);
      if (rule && (await applyFault(faults, rule, req, res))) return;
    }
    const found = router.match(req.method, url.pathname);
    if (!found) throw new HttpError(404, 'not found');
    if (found.methodNotAllowed) throw new HttpError(405, 'method not allowed');
    const call = { params: found.params, query: url.searchParams, token: '', user: undefined };
    if (found.route.auth) {
      call.token = bearerToken(req);
      const userId = resolveAccessToken(state, call.token);
      if (!userId) throw new HttpError(401, 'missing or invalid token');
      call.user = state.users.get(userId);
    }
    await found.route.handler(req, res, call);
  }

  const server = createServer((req, res) => {
    if (log) {
      // Paths only: queries may carry a sign-in state.
      res.on('finish', () => console.log(`${req.method} ${req.url.split('?')[0]} ${res.statusCode}`));
    }
    handle(req, res).catch((err) => {
      if (res.headersSent || res.destroyed) return;
      if (err instanceof HttpError) {
        const headers = err.status === 401 ? { 'WWW-Authenticate': 'Bearer' } : {};
        return sendText(res, err.status, err.message, headers);
      }
      console.error('devservice: unexpected error:', err);
      sendText(res, 500, 'internal error');
    });
  });
  server.on('upgrade', (req, socket, head) => realtime.handleUpgrade(req, socket, head));

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, HOST, () => {
      server.off('error', reject);
      resolve();
    });
  });
  boundPort = server.address().port;

  let closing;
  async function close() {
    closing ??= (async () => {
      realtime.close();
      faults?.clear();
      for (const upload of state.uploads.values()) upload.abort?.(new HttpError(409, 'service stopping'));
      await new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
      if (!keepData) rmSync(dataDir, { recursive: true, force: true });
    })();
    return closing;
  }

  return { port: boundPort, url: ctx.baseUrl(), dataDir, close };
}

function portFromEnv(text) {
  if (text === undefined || text === '') return 8080;
  if (!/^\d+$/.test(text) || Number(text) > 65535) {
    throw new Error(`DEVSERVICE_PORT must be a port number (0-65535), got "${text}"`);
  }
  return Number(text);
}

function positiveFromEnv(name, fallback) {
  const text = process.env[name];
  if (text === undefined || text === '') return fallback;
  if (!/^\d+$/.test(text) || Number(text) === 0) throw new Error(`${name} must be a positive integer`);
  return Number(text);
}

async function main() {
  const service = await startServer({
    port: portFromEnv(process.env.DEVSERVICE_PORT),
    dataDir: process.env.DEVSERVICE_DATA || undefined,
    test: process.env.DEVSERVICE_TEST === '1',
    vapidPublicKey: process.env.DEVSERVICE_VAPID_PUBLIC_KEY || DEFAULT_VAPID_PUBLIC_KEY,
    pingIntervalMs: positiveFromEnv('DEVSERVICE_PING_INTERVAL_MS', 50_000),
    pongTimeoutMs: positiveFromEnv('DEVSERVICE_PONG_TIMEOUT_MS', 60_000),
    log: process.env.DEVSERVICE_LOG === '1',
  });
  console.log(`devservice listening on ${service.url}`);
  const stop = () => service.close().then(() => process.exit(0));
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
}

function invokedAsMain() {
  try {
    return realpathSync(process.argv[1]) === fileURLToPath(import.meta.url);
  } catch {
    return false;
  }
}

if (invokedAsMain()) {
  main().catch((err) => {
    console.error(`devservice: ${err.message}`);
    process.exit(1);
  });
}
