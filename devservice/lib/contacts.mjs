// Contact relations between two users: a request (pending) that the
// addressee accepts. Paths name the other user, never the relation.

import { HttpError, sendEmpty, sendJson } from './http.mjs';
import { contactRecord } from './records.mjs';
import { newId, nowStamp } from './state.mjs';

// The relation between two users in either direction, if any.
function relationBetween(state, a, b) {
  for (const r of state.contacts.values()) {
    if ((r.requesterId === a && r.addresseeId === b) || (r.requesterId === b && r.addresseeId === a)) return r;
  }
  return undefined;
}

export function registerContactRoutes(router, ctx) {
  const { state, realtime, notify } = ctx;

  router.add('GET', '/api/v1/contacts', async (req, res, { user }) => {
    const list = [...state.contacts.values()]
      .filter((r) => r.status === 'accepted' && (r.requesterId === user.id || r.addresseeId === user.id))
      .map((r) => contactRecord(ctx, r, user.id));
    sendJson(res, 200, list);
  });

  // Only requests waiting for this user's answer; requests the user sent are
  // not listed anywhere until the other side accepts them.
  router.add('GET', '/api/v1/contacts/pending', async (req, res, { user }) => {
    const list = [...state.contacts.values()]
      .filter((r) => r.status === 'pending' && r.addresseeId === user.id)
      .map((r) => contactRecord(ctx, r, user.id));
    sendJson(res, 200, list);
  });

  router.add('POST', '/api/v1/contacts/:id', async (req, res, { user, params }) => {
    const other = state.users.get(params.id);
    if (!other) throw new HttpError(404, 'user not found');
    if (other.id === user.id) throw new HttpError(400, 'cannot add yourself as a contact');
    const existing = relationBetween(state, user.id, other.id);
    if (existing) {
      throw new HttpError(409, existing.status === 'accepted' ? 'already a contact' : 'contact request already pending');
    }
    const relation = {
      id: newId(),
      requesterId: user.id,
      addresseeId: other.id,
      status: 'pending',
      createdAt: nowStamp(),
    };
    state.contacts.set(relation.id, relation);
    realtime.send(other.id, 'contact-request', user.id, {
      user_id: user.id,
      username: user.username,
      contact_id: relation.id,
    });
    notify(other.id, {
      type: 'contact_request',
      title: 'New contact request',
      message: `${user.username} wants to connect with you`,
      senderId: user.id,
      refId: relation.id,
    });
    sendJson(res, 201, contactRecord(ctx, relation, user.id));
  });

  router.add('PUT', '/api/v1/contacts/:id/accept', async (req, res, { user, params }) => {
    const relation = relationBetween(state, user.id, params.id);
    if (!relation || relation.status !== 'pending' || relation.addresseeId !== user.id) {
      throw new HttpError(404, 'no pending contact request from this user');
    }
    relation.status = 'accepted';
    realtime.send(relation.requesterId, 'contact-accepted', user.id, {
      user_id: user.id,
      username: user.username,
      contact_id: relation.id,
    });
    notify(relation.requesterId, {
      type: 'contact_accepted',
      title: 'Contact request accepted',
      message: `${user.username} accepted your contact request`,
      senderId: user.id,
      refId: relation.id,
    });
    sendJson(res, 200, contactRecord(ctx, relation, user.id));
  });

  // Removes the relation whatever its state, so the same call withdraws or
  // turns down a pending request.
  router.add('DELETE', '/api/v1/contacts/:id', async (req, res, { user, params }) => {
    const relation = relationBetween(state, user.id, params.id);
    if (!relation) throw new HttpError(404, 'no contact relation with this user');
    state.contacts.delete(relation.id);
    sendEmpty(res);
  });
}
