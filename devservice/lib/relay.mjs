// The store-and-forward relay: multipart uploads kept on disk until the
// recipient fetches them, the transfer lists, and the recipient's and
// sender's decisions (accept, decline, cancel).

import { createHash } from 'node:crypto';
import { createReadStream, createWriteStream } from 'node:fs';
import { rm } from 'node:fs/promises';
import { join } from 'node:path';
import { Transform } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import busboy from 'busboy';
import { HttpError, sendEmpty, sendJson } from './http.mjs';
import { transferRecord } from './records.mjs';
import { newId, nowStamp } from './state.mjs';

// The client makes 32 hex characters; anything path-safe of sane length is
// accepted so hand-made requests work too.
const TRANSFER_ID = /^[A-Za-z0-9_-]{1,128}$/;
const OPEN_STATES = new Set(['pending', 'in_progress']);
let sequence = 0;

// Streams the first part named "file" to `path`. `upload.abort(err)` stops
// the reception from outside (a cancel while the body is still arriving).
function receiveFile(req, path, upload) {
  return new Promise((resolve, reject) => {
    let settled = false;
    let out;
    let stored; // promise of { size, checksum }
    let meta;
    let parser;

    const fail = (err) => {
      if (settled) return;
      settled = true;
      req.unpipe(parser);
      out?.destroy();
      reject(err);
    };
    upload.abort = fail;

    try {
      // preservePath keeps a folder file's relative path ("a/c.txt") as its
      // name; utf8 because the client writes names as UTF-8 text.
      parser = busboy({ headers: req.headers, preservePath: true, defParamCharset: 'utf8' });
    } catch {
      fail(new HttpError(400, 'expected a multipart/form-data body'));
      return;
    }

    parser.on('file', (name, stream, info) => {
      if (name !== 'file' || stored) {
        stream.resume();
        return;
      }
      meta = info;
      let size = 0;
      const hash = createHash('sha256');
      const counter = new Transform({
        transform(chunk, _encoding, done) {
          size += chunk.length;
          hash.update(chunk);
          done(null, chunk);
        },
      });
      out = createWriteStream(path);
      stored = pipeline(stream, counter, out).then(() => ({ size, checksum: hash.digest('hex') }));
      stored.catch(() => {});
    });
    parser.on('error', () => fail(new HttpError(400, 'malformed multipart body')));
    parser.on('close', async () => {
      if (!stored) return fail(new HttpError(400, 'missing multipart part "file"'));
      try {
        const { size, checksum } = await stored;
        if (settled) return;
        settled = true;
        resolve({ filename: meta.filename, mimeType: meta.mimeType, size, checksum });
      } catch (err) {
        fail(err);
      }
    });
    req.on('close', () => {
      if (!req.complete) fail(new HttpError(400, 'upload aborted by the client'));
    });
    req.pipe(parser);
  });
}

function contentDisposition(filename) {
  const fallback = filename.replace(/[^\x20-\x7e]|["\\]/g, '_');
  return `attachment; filename="${fallback}"; filename*=UTF-8''${encodeURIComponent(filename)}`;
}

export function registerRelayRoutes(router, ctx) {
  const { state, realtime, notify } = ctx;
  const nameOf = (userId) => state.users.get(userId)?.username ?? 'Someone';

  async function dropBytes(transfer) {
    const path = transfer.path;
    transfer.path = null;
    if (path) await rm(path, { force: true });
  }

  function announceCancel(transfer, byUserId) {
    const otherId = byUserId === transfer.senderId ? transfer.recipientId : transfer.senderId;
    const payload = { transfer_id: transfer.id, filename: transfer.filename };
    if (transfer.size !== undefined) payload.size = transfer.size;
    realtime.send(otherId, 'relay-cancelled', byUserId, payload);
    return otherId;
  }

  // Tells a newly connected client that files wait for it, so it refreshes
  // its incoming list after having been away.
  realtime.onConnect((userId, greet) => {
    let count = 0;
    for (const t of state.transfers.values()) {
      if (t.recipientId === userId && t.status === 'pending') count++;
    }
    if (count > 0) greet('offline-delivery-ready', '', { count });
  });

  router.add('POST', '/api/v1/relay/upload/:recipientId', async (req, res, { user, params }) => {
    const recipient = state.users.get(params.recipientId);
    if (!recipient) throw new HttpError(404, 'recipient not found');
    if (recipient.id === user.id) throw new HttpError(400, 'cannot send a file to yourself');
    const header = req.headers['x-transfer-id'];
    const id = header === undefined || header === '' ? newId() : header;
    if (!TRANSFER_ID.test(id)) throw new HttpError(400, 'invalid X-Transfer-Id');
    if (state.transfers.has(id) || state.uploads.has(id)) throw new HttpError(409, 'transfer id already in use');

    const upload = { id, senderId: user.id, recipientId: recipient.id, filename: '', abort: null };
    state.uploads.set(id, upload);
    const path = join(ctx.dataDir, `${id}.bin`);
    let file;
    try {
      file = await receiveFile(req, path, upload);
    } catch (err) {
      await rm(path, { force: true });
      // The rest of a cancelled body is not worth reading.
      if (err instanceof HttpError && err.status === 409) res.setHeader('Connection', 'close');
      throw err;
    } finally {
      if (state.uploads.get(id) === upload) state.uploads.delete(id);
    }

    const transfer = {
      id,
      seq: ++sequence,
      senderId: user.id,
      recipientId: recipient.id,
      filename: file.filename,
      size: file.size,
      mimeType: file.mimeType,
      checksum: file.checksum,
      status: 'pending',
      createdAt: nowStamp(),
      completedAt: null,
      path,
    };
    state.transfers.set(id, transfer);
    sendJson(res, 201, { transfer_id: id, filename: transfer.filename, size: transfer.size });
    realtime.send(recipient.id, 'relay-ready', user.id, {
      transfer_id: id,
      filename: transfer.filename,
      size: transfer.size,
      sender_id: user.id,
    });
    notify(recipient.id, {
      type: 'transfer_received',
      title: 'File received',
      message: `${user.username} sent you ${transfer.filename}`,
      senderId: user.id,
      refId: id,
    });
  });

  // Only the recipient fetches. Folder files are fetched without a prior
  // accept, and a completed transfer can be fetched again (a folder download
  // that is repeated fetches every file anew).
  router.add('GET', '/api/v1/relay/download/:id', async (req, res, { user, params }) => {
    const transfer = state.transfers.get(params.id);
    if (!transfer || transfer.recipientId !== user.id) throw new HttpError(404, 'transfer not found');
    if (!transfer.path) throw new HttpError(410, `transfer ${transfer.status}`);
    const rangesOn = ctx.faults?.rangesEnabled() ?? true;
    const etag = `"${transfer.checksum}"`;
    const range = rangesOn ? requestedRange(req, etag, transfer.size) : null;
    if (range?.unsatisfiable) {
      res.writeHead(416, { 'Content-Range': `bytes */${transfer.size}`, 'Content-Length': 0 });
      res.end();
      return;
    }
    const start = range?.start ?? 0;
    const length = transfer.size - start;
    const cut = ctx.faults?.takeDownloadCut(transfer.id);
    const head = {
      'Content-Type': 'application/octet-stream',
      'Content-Length': cut?.declaredLength ?? length,
      'Content-Disposition': contentDisposition(transfer.filename),
    };
    if (rangesOn) {
      head['Accept-Ranges'] = 'bytes';
      head.ETag = etag;
    }
    if (range) head['Content-Range'] = `bytes ${start}-${transfer.size - 1}/${transfer.size}`;
    res.writeHead(range ? 206 : 200, head);
    if (cut?.declaredLength !== undefined) {
      // A wrong length: the file (or its first after_bytes) is sent whatever was declared.
      return sendCut(res, transfer.path, start, Math.min(cut.afterBytes ?? length, length));
    }
    if (cut && (cut.afterBytes ?? 0) < length) return sendCut(res, transfer.path, start, cut.afterBytes ?? 0);
    try {
      const file = createReadStream(transfer.path, { start });
      ctx.faults?.countServed(file);
      await pipeline(file, res, { end: false });
    } catch {
      return; // the client went away; the transfer stays as it was
    }
    // Completed before the response ends: a client that has the whole body may
    // ask for the transfer lists at once and must see it completed.
    completeDownload(transfer);
    res.end();
  });

  // The one kind of range this service serves: from byte N to the end ("bytes=N-", or
  // "bytes=N-M" with M at or past the last byte). Null when the whole file is to be sent: no
  // Range, a Range of another form (which HTTP lets a server ignore), or an If-Range that no
  // longer matches the file's ETag.
  function requestedRange(req, etag, size) {
    const header = req.headers.range;
    if (typeof header !== 'string') return null;
    const match = /^bytes=(\d+)-(\d*)$/.exec(header.trim());
    if (!match) return null;
    const ifRange = req.headers['if-range'];
    if (ifRange !== undefined && ifRange !== etag) return null;
    const start = Number(match[1]);
    if (match[2] !== '' && Number(match[2]) < size - 1) return null;
    if (start >= size) return { unsatisfiable: true };
    return { start };
  }

  // Sends the first `bytes` of the file whatever length the head declared,
  // then closes the connection: what a relay that fails mid-stream (or
  // miscounts) looks like.
  function sendCut(res, path, start, bytes) {
    if (bytes <= 0) {
      res.flushHeaders();
      res.socket?.end();
      return;
    }
    const stream = createReadStream(path, { start, end: start + bytes - 1 });
    ctx.faults?.countServed(stream);
    stream.pipe(res, { end: false });
    stream.on('end', () => res.socket?.end());
    stream.on('error', () => res.socket?.destroy());
  }

  function completeDownload(transfer) {
    if (!OPEN_STATES.has(transfer.status)) return;
    transfer.status = 'completed';
    transfer.completedAt = nowStamp();
    realtime.send(transfer.senderId, 'relay-complete', transfer.recipientId, {
      transfer_id: transfer.id,
      filename: transfer.filename,
      size: transfer.size,
      recipient_id: transfer.recipientId,
    });
    notify(transfer.senderId, {
      type: 'transfer_completed',
      title: 'Transfer completed',
      message: `${nameOf(transfer.recipientId)} downloaded ${transfer.filename}`,
      senderId: transfer.recipientId,
      refId: transfer.id,
    });
  }

  router.add('DELETE', '/api/v1/relay/:id', async (req, res, { user, params }) => {
    const upload = state.uploads.get(params.id);
    if (upload && (upload.senderId === user.id || upload.recipientId === user.id)) {
      // Still arriving: the upload is refused and leaves no transfer behind.
      state.uploads.delete(upload.id);
      upload.abort?.(new HttpError(409, 'transfer cancelled'));
      announceCancel(upload, user.id);
      return sendEmpty(res);
    }
    const transfer = state.transfers.get(params.id);
    if (!transfer || (transfer.senderId !== user.id && transfer.recipientId !== user.id)) {
      throw new HttpError(404, 'transfer not found');
    }
    if (!OPEN_STATES.has(transfer.status)) throw new HttpError(409, `transfer is ${transfer.status}`);
    transfer.status = 'cancelled';
    await dropBytes(transfer);
    const otherId = announceCancel(transfer, user.id);
    notify(otherId, {
      type: 'transfer_cancelled',
      title: 'Transfer cancelled',
      message: `${user.username} cancelled ${transfer.filename}`,
      senderId: user.id,
      refId: transfer.id,
    });
    sendEmpty(res);
  });

  const newestFirst = (a, b) => b.seq - a.seq;

  router.add('GET', '/api/v1/transfers', async (req, res, { user }) => {
    const list = [...state.transfers.values()]
      .filter((t) => t.senderId === user.id || t.recipientId === user.id)
      .sort(newestFirst)
      .map(transferRecord);
    sendJson(res, 200, list);
  });

  // Waiting for a decision or for the download; a transfer leaves this list
  // once completed, declined or cancelled.
  router.add('GET', '/api/v1/transfers/incoming', async (req, res, { user }) => {
    const list = [...state.transfers.values()]
      .filter((t) => t.recipientId === user.id && OPEN_STATES.has(t.status))
      .sort(newestFirst)
      .map(transferRecord);
    sendJson(res, 200, list);
  });

  function recipientTransfer(user, id) {
    const transfer = state.transfers.get(id);
    if (!transfer || transfer.recipientId !== user.id) throw new HttpError(404, 'transfer not found');
    return transfer;
  }

  // Accepting twice is harmless: the client accepts before every save attempt.
  router.add('POST', '/api/v1/transfers/:id/accept', async (req, res, { user, params }) => {
    const transfer = recipientTransfer(user, params.id);
    if (!OPEN_STATES.has(transfer.status)) throw new HttpError(409, `transfer is ${transfer.status}`);
    transfer.status = 'in_progress';
    sendJson(res, 200, transferRecord(transfer));
  });

  router.add('POST', '/api/v1/transfers/:id/decline', async (req, res, { user, params }) => {
    const transfer = recipientTransfer(user, params.id);
    if (!OPEN_STATES.has(transfer.status)) throw new HttpError(409, `transfer is ${transfer.status}`);
    transfer.status = 'declined';
    await dropBytes(transfer);
    notify(transfer.senderId, {
      type: 'transfer_declined',
      title: 'Transfer declined',
      message: `${user.username} declined ${transfer.filename}`,
      senderId: user.id,
      refId: transfer.id,
    });
    sendJson(res, 200, transferRecord(transfer));
  });
}

// Removes every stored relay file; used by the reset control and on exit.
export async function removeRelayFiles(state) {
  await Promise.all(
    [...state.transfers.values()].filter((t) => t.path).map((t) => rm(t.path, { force: true })),
  );
}
