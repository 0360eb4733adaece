// All service state lives in memory in one object so that a reset (test
// control) or a restart starts from nothing; only relay file bytes go to disk.

import { createHash, randomBytes } from 'node:crypto';

export function newId() {
  return randomBytes(16).toString('hex');
}

export function nowStamp() {
  return new Date().toISOString();
}

// Tokens are kept only as digests, so a dump of the state never holds a
// usable credential.
export function tokenKey(token) {
  return createHash('sha256').update(token).digest('hex');
}

export function createState() {
  return {
    users: new Map(), // id -> { id, username, email, passwordHash, createdAt }
    userIdsByEmail: new Map(), // lower-cased e-mail -> id
    tokens: new Map(), // tokenKey -> { userId, kind, partner }
    contacts: new Map(), // relation id -> { id, requesterId, addresseeId, status, createdAt }
    transfers: new Map(), // id -> transfer (see relay.mjs)
    uploads: new Map(), // transfer id -> upload in flight
    notifications: new Map(), // user id -> array of notification records, oldest first
    pushSubscriptions: new Map(), // user id -> array of { endpoint, p256dh, auth, createdAt }
    browserSignIns: new Map(), // state -> { createdAt, userId | null }
  };
}

export function clearState(state) {
  for (const value of Object.values(state)) value.clear();
}

export function findUserByEmail(state, email) {
  const id = state.userIdsByEmail.get(email.trim().toLowerCase());
  return id ? state.users.get(id) : undefined;
}
