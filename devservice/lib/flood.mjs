// A realtime flood for the client's load tests: many small frames to one user, numbered, as
// fast as the service can write them, so a test can check that each arrives once and in order.

import { HttpError, readJson, sendJson } from './http.mjs';
import { encodeMessage } from './realtime.mjs';

// Frames written between two turns of the event loop, so the service keeps answering other
// requests (state reads, drops) while a long flood is written.
const FRAMES_PER_TURN = 1000;
export const MAX_FLOOD = 10_000_000;

// Every frame is {"type":TYPE,"from":"","to":USER,"payload":{"seq":N}} with N = 0, 1, ...
export function floodFrame(type, userId, seq) {
  return encodeMessage(type, '', userId, `{"seq":${seq}}`);
}

// POST /__test/flood {user_id, count, type}: answers once every frame has been handed to the
// user's open connections (the sockets may still be writing them), with the number of frames
// written over all connections.
export function floodHandler(realtime) {
  return async (req, res) => {
    const body = await readJson(req);
    if (typeof body.user_id !== 'string' || body.user_id === '') throw new HttpError(400, 'user_id is required');
    const count = body.count ?? 1000;
    if (!Number.isInteger(count) || count < 0 || count > MAX_FLOOD) {
      throw new HttpError(400, `count must be an integer from 0 to ${MAX_FLOOD}`);
    }
    const type = body.type ?? 'relay-progress';
    if (typeof type !== 'string' || type === '') throw new HttpError(400, 'type must be a non-empty string');

    let delivered = 0;
    for (let seq = 0; seq < count; seq++) {
      delivered += realtime.sendRaw(body.user_id, floodFrame(type, body.user_id, seq));
      if ((seq + 1) % FRAMES_PER_TURN === 0) await new Promise((resolve) => setImmediate(resolve));
    }
    sendJson(res, 200, { delivered });
  };
}
