// Fault injection for the client's fault tests and the end-to-end tests.
// Mounted under "/__test/" only when the service runs in test mode.

import { HttpError, readJson, sendEmpty, sendJson } from './http.mjs';
import { clearState } from './state.mjs';
import { floodHandler } from './flood.mjs';
import { removeRelayFiles } from './relay.mjs';

function count(body, name, fallback) {
  const value = body[name] ?? fallback;
  if (!Number.isInteger(value) || value < 0) throw new HttpError(400, `${name} must be a non-negative integer`);
  return value;
}

// Header names as HTTP allows them, values without line breaks or control bytes.
const HEADER_NAME = /^[!#$%&'*+.^_`|~0-9A-Za-z-]+$/;
const HEADER_VALUE = /^[\t\x20-\x7e\x80-\xff]*$/;

function headers(body) {
  const value = body.headers ?? {};
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new HttpError(400, 'headers must be an object');
  }
  for (const [name, text] of Object.entries(value)) {
    if (!HEADER_NAME.test(name) || typeof text !== 'string' || !HEADER_VALUE.test(text)) {
      throw new HttpError(400, `header ${JSON.stringify(name)} is not a valid header`);
    }
  }
  return value;
}

function optionalCount(body, name) {
  return body[name] === undefined ? undefined : count(body, name);
}

function status(body, fallback) {
  const value = body.status ?? fallback;
  if (!Number.isInteger(value) || value < 100 || value > 599) throw new HttpError(400, 'status must be 100-599');
  return value;
}

export function createFaults() {
  let rules = [];
  let cuts = [];
  let ranges = true;
  let served = 0;
  const timers = new Set();

  return {
    // Whether the download endpoint honours Range (off: every download is a 200 of the whole
    // file, as from a server that knows no ranges).
    rangesEnabled() {
      return ranges;
    },
    setRanges(enabled) {
      ranges = enabled;
    },
    // Counts the file bytes the download endpoint reads for its replies.
    countServed(stream) {
      stream.on('data', (chunk) => {
        served += chunk.length;
      });
    },
    servedBytes() {
      return served;
    },
    // First rule that matches and still has requests left, consumed by one.
    take(method, pathname) {
      const rule = rules.find(
        (r) =>
          r.remaining > 0 &&
          (r.method === undefined || r.method === method) &&
          (r.prefix ? pathname.startsWith(r.path) : pathname === r.path),
      );
      if (rule) rule.remaining--;
      return rule;
    },
    // { afterBytes, declaredLength } of the next cut for this transfer; either may be undefined.
    takeDownloadCut(transferId) {
      const cut = cuts.find((c) => c.remaining > 0 && (c.transferId === undefined || c.transferId === transferId));
      if (!cut) return undefined;
      cut.remaining--;
      return { afterBytes: cut.afterBytes, declaredLength: cut.declaredLength };
    },
    addRule(rule) {
      rules.push(rule);
    },
    addCut(cut) {
      cuts.push(cut);
    },
    delay(ms) {
      return new Promise((resolve) => {
        const timer = setTimeout(() => {
          timers.delete(timer);
          resolve();
        }, ms);
        timers.add(timer);
      });
    },
    clear() {
      rules = [];
      cuts = [];
      ranges = true;
      served = 0;
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
    },
  };
}

// Ends the connection with a TCP reset where Node can send one, as a peer that crashed would.
function resetConnection(socket) {
  if (typeof socket.resetAndDestroy === 'function') socket.resetAndDestroy();
  else socket.destroy();
}

// Lets the first `limit` bytes of the request body through to whoever reads it, then resets
// the connection; the rest of the body is never seen. The body reaches its reader through
// push(), so counting there works whatever the handler does with the stream.
function resetAfterBodyBytes(req, limit) {
  const push = req.push;
  let seen = 0;
  let cut = false;
  req.push = function pushUntilLimit(chunk, encoding) {
    if (cut) return false;
    if (chunk === null || chunk === undefined) return push.call(this, chunk, encoding);
    const room = limit - seen;
    seen += chunk.length;
    if (chunk.length < room) return push.call(this, chunk, encoding);
    cut = true;
    if (room > 0) push.call(this, chunk.subarray(0, room));
    resetConnection(req.socket);
    return false;
  };
}

// Resolves once `res` can take more (or is gone).
function drained(res) {
  return new Promise((resolve) => {
    const done = () => {
      res.off('drain', done);
      res.off('close', done);
      resolve();
    };
    res.on('drain', done);
    res.on('close', done);
  });
}

const FILLER = 'generated error body. ';

// Writes `bytes` bytes of `text` repeated (a filler sentence when empty), a piece at a time
// as the socket takes them, so a body of any size costs the service one piece of memory.
async function sendGeneratedBody(res, text, bytes) {
  const unit = Buffer.from(text === '' ? FILLER : text, 'utf8');
  const piece = Buffer.alloc(unit.length * Math.ceil((64 * 1024) / unit.length), unit);
  let left = bytes;
  while (left > 0 && !res.destroyed) {
    const chunk = left >= piece.length ? piece : piece.subarray(0, left);
    left -= chunk.length;
    if (!res.write(chunk)) await drained(res);
  }
  if (!res.destroyed) res.end();
}

// Applies a matched rule. Returns true when the rule answered (or dropped)
// the request, false when it only delayed it and normal handling goes on.
export async function applyFault(faults, rule, req, res) {
  if (rule.delayMs > 0) await faults.delay(rule.delayMs);
  if (rule.drop) {
    req.socket.destroy();
    return true;
  }
  if (rule.resetAfterBytes !== undefined) {
    resetAfterBodyBytes(req, rule.resetAfterBytes);
    return false;
  }
  if (rule.status === undefined) return false;
  const body = Buffer.from(rule.body, 'utf8');
  const length = rule.bodyBytes ?? body.length;
  res.writeHead(rule.status, { 'Content-Type': rule.contentType, ...rule.headers, 'Content-Length': length });
  if (rule.bodyBytes === undefined) res.end(body);
  else await sendGeneratedBody(res, rule.body, rule.bodyBytes);
  return true;
}

export function registerTestRoutes(router, ctx) {
  const { state, realtime, faults } = ctx;
  const open = { auth: false };

  router.add(
    'POST',
    '/__test/reset',
    async (req, res) => {
      realtime.drop();
      realtime.refuseUpgrades(0);
      faults.clear();
      for (const upload of state.uploads.values()) upload.abort?.(new HttpError(409, 'transfer cancelled'));
      await removeRelayFiles(state);
      clearState(state);
      sendEmpty(res);
    },
    open,
  );

  router.add(
    'POST',
    '/__test/drop-connections',
    async (req, res) => {
      const body = await readJson(req);
      sendJson(res, 200, { dropped: realtime.drop(body.user_id) });
    },
    open,
  );

  router.add(
    'POST',
    '/__test/refuse-upgrades',
    async (req, res) => {
      const body = await readJson(req);
      realtime.refuseUpgrades(count(body, 'count', 1), status(body, 503), String(body.body ?? 'realtime endpoint unavailable'));
      sendEmpty(res);
    },
    open,
  );

  router.add(
    'POST',
    '/__test/faults',
    async (req, res) => {
      const body = await readJson(req);
      if (typeof body.path !== 'string' || !body.path.startsWith('/')) throw new HttpError(400, 'path must start with /');
      const prefix = body.path.endsWith('*');
      const rule = {
        path: prefix ? body.path.slice(0, -1) : body.path,
        prefix,
        method: typeof body.method === 'string' ? body.method.toUpperCase() : undefined,
        remaining: count(body, 'count', 1),
        delayMs: count(body, 'delay_ms', 0),
        status: body.status === undefined ? undefined : status(body),
        body: String(body.body ?? ''),
        contentType: String(body.content_type ?? 'text/plain; charset=utf-8'),
        drop: body.drop === true,
        headers: headers(body),
        bodyBytes: optionalCount(body, 'body_bytes'),
        resetAfterBytes: optionalCount(body, 'reset_after_bytes'),
      };
      if (rule.bodyBytes !== undefined && rule.status === undefined) throw new HttpError(400, 'body_bytes needs status');
      if (rule.resetAfterBytes !== undefined && (rule.status !== undefined || rule.drop)) {
        throw new HttpError(400, 'reset_after_bytes cannot go with status or drop');
      }
      faults.addRule(rule);
      sendEmpty(res);
    },
    open,
  );

  router.add(
    'POST',
    '/__test/cut-download',
    async (req, res) => {
      const body = await readJson(req);
      faults.addCut({
        afterBytes: optionalCount(body, 'after_bytes'),
        declaredLength: optionalCount(body, 'declared_length'),
        remaining: count(body, 'count', 1),
        transferId: typeof body.transfer_id === 'string' ? body.transfer_id : undefined,
      });
      sendEmpty(res);
    },
    open,
  );

  // Turns Range support of the download endpoint off or on again ({ "enabled": false }).
  router.add(
    'POST',
    '/__test/ranges',
    async (req, res) => {
      const body = await readJson(req);
      if (typeof body.enabled !== 'boolean') throw new HttpError(400, 'enabled must be true or false');
      faults.setRanges(body.enabled);
      sendEmpty(res);
    },
    open,
  );

  // Sends a frame of the caller's choosing, so the client's handling of odd
  // messages (not JSON, null, unknown kinds) can be tried.
  router.add(
    'POST',
    '/__test/send',
    async (req, res) => {
      const body = await readJson(req);
      if (typeof body.user_id !== 'string') throw new HttpError(400, 'user_id is required');
      let frame;
      if (typeof body.frame === 'string') frame = body.frame;
      else if (body.message !== undefined) frame = JSON.stringify(body.message);
      else throw new HttpError(400, 'frame or message is required');
      sendJson(res, 200, { delivered: realtime.sendRaw(body.user_id, frame) });
    },
    open,
  );

  router.add('POST', '/__test/flood', floodHandler(realtime), open);

  // Revokes every token issued to a user ({ "user_id": "..." }), as an expired or revoked
  // session would be: the next request with one of them answers 401. Transfers already
  // streaming and realtime connections already open are left as they are.
  router.add(
    'POST',
    '/__test/revoke-tokens',
    async (req, res) => {
      const body = await readJson(req);
      if (typeof body.user_id !== 'string') throw new HttpError(400, 'user_id is required');
      let revoked = 0;
      for (const [key, entry] of state.tokens) {
        if (entry.userId !== body.user_id) continue;
        state.tokens.delete(key);
        revoked += 1;
      }
      sendJson(res, 200, { revoked });
    },
    open,
  );

  router.add(
    'GET',
    '/__test/state',
    async (req, res) => {
      sendJson(res, 200, {
        users: [...state.users.values()].map((u) => ({ id: u.id, username: u.username, email: u.email })),
        connections: realtime.onlineCounts(),
        transfers: [...state.transfers.values()].map((t) => ({ id: t.id, status: t.status, stored: Boolean(t.path) })),
        uploads_in_flight: state.uploads.size,
        download_bytes_served: faults.servedBytes(),
      });
    },
    open,
  );
}
