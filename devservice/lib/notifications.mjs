// Notification lists, read marks, Web Push subscriptions and the public key.
// Every notification created is also pushed over the realtime channel.

import { HttpError, intParam, readJson, sendEmpty, sendJson, textField } from './http.mjs';
import { newId, nowStamp } from './state.mjs';

// A valid uncompressed P-256 point, so that a browser would accept it as an
// application server key; the stand-in never sends pushes with it.
export const DEFAULT_VAPID_PUBLIC_KEY =
  'BDVpkgAbG1JprZiEnYuNRmdJL9LZeJbbah5EOgv5U9HG31ILsUcbwrGALWbrrdDEPD3C8pHCoOpFbSfmHZ_NwYY';

const DEFAULT_LIMIT = 50;
const MAX_LIMIT = 100;

export function createNotifier(state, realtime) {
  return function notify(userId, { type, title, message, senderId, refId }) {
    const record = { id: newId(), user_id: userId, type, title, message };
    if (senderId) record.sender_id = senderId;
    if (refId) record.ref_id = refId;
    record.read = false;
    record.created_at = nowStamp();
    let list = state.notifications.get(userId);
    if (!list) state.notifications.set(userId, (list = []));
    list.push(record);
    realtime.send(userId, 'notification', senderId ?? '', record);
    return record;
  };
}

export function registerNotificationRoutes(router, ctx) {
  const { state } = ctx;
  const listOf = (userId) => state.notifications.get(userId) ?? [];

  // Newest first. A limit outside 1..100 falls back to the default instead of
  // failing, like the client's own page-size rule.
  router.add('GET', '/api/v1/notifications', async (req, res, { user, query }) => {
    let limit = intParam(query, 'limit', DEFAULT_LIMIT);
    if (limit < 1 || limit > MAX_LIMIT) limit = DEFAULT_LIMIT;
    const offset = Math.max(0, intParam(query, 'offset', 0));
    const all = listOf(user.id);
    const newestFirst = all.slice().reverse();
    sendJson(res, 200, {
      notifications: newestFirst.slice(offset, offset + limit),
      unread: all.filter((n) => !n.read).length,
      total: all.length,
    });
  });

  router.add('POST', '/api/v1/notifications/read-all', async (req, res, { user }) => {
    for (const n of listOf(user.id)) n.read = true;
    sendEmpty(res);
  });

  router.add('POST', '/api/v1/notifications/:id/read', async (req, res, { user, params }) => {
    const record = listOf(user.id).find((n) => n.id === params.id);
    if (!record) throw new HttpError(404, 'notification not found');
    record.read = true;
    sendEmpty(res);
  });

  // One entry per endpoint: subscribing the same endpoint again replaces its keys.
  router.add('POST', '/api/v1/push/subscribe', async (req, res, { user }) => {
    const body = await readJson(req);
    const subscription = {
      endpoint: textField(body, 'endpoint'),
      p256dh: textField(body, 'p256dh'),
      auth: textField(body, 'auth'),
      createdAt: nowStamp(),
    };
    if (!subscription.endpoint) throw new HttpError(400, 'endpoint is required');
    const list = (state.pushSubscriptions.get(user.id) ?? []).filter((s) => s.endpoint !== subscription.endpoint);
    list.push(subscription);
    state.pushSubscriptions.set(user.id, list);
    sendEmpty(res, 201);
  });

  router.add('DELETE', '/api/v1/push/subscribe', async (req, res, { user }) => {
    state.pushSubscriptions.delete(user.id);
    sendEmpty(res);
  });

  router.add(
    'GET',
    '/api/v1/push/vapid-public-key',
    async (req, res) => sendJson(res, 200, { public_key: ctx.options.vapidPublicKey }),
    { auth: false },
  );
}
