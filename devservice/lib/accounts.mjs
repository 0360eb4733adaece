// Accounts and sessions: registration, password sign-in, sign-out, the own
// profile, people search and the browser sign-in (start, page, poll).

import { randomBytes, scrypt, timingSafeEqual } from 'node:crypto';
import { promisify } from 'node:util';
import { HttpError, intParam, readJson, sendEmpty, sendJson, textField } from './http.mjs';
import { userRecord } from './records.mjs';
import { findUserByEmail, newId, nowStamp, tokenKey } from './state.mjs';

const scryptAsync = promisify(scrypt);
const KEY_LENGTH = 64;
const MIN_PASSWORD = 6;
const BROWSER_SIGN_IN_TTL_MS = 10 * 60 * 1000;
export const DEMO_EMAIL = 'demo@tamrok.test';
const DEMO_USERNAME = 'Demo User';

export async function hashPassword(password) {
  const salt = randomBytes(16);
  const key = await scryptAsync(password, salt, KEY_LENGTH);
  return `scrypt$${salt.toString('base64')}$${key.toString('base64')}`;
}

async function verifyPassword(password, stored) {
  const [scheme, saltText, keyText] = stored.split('$');
  if (scheme !== 'scrypt') return false;
  const expected = Buffer.from(keyText, 'base64');
  const key = await scryptAsync(password, Buffer.from(saltText, 'base64'), expected.length);
  return timingSafeEqual(key, expected);
}

function utf8Length(text) {
  return Buffer.byteLength(text, 'utf8');
}

// Same bounds as the client's own profile check, so a name the client lets
// through is never refused here.
function checkUsername(username) {
  const length = utf8Length(username);
  if (length < 2 || length > 50) throw new HttpError(400, 'username must be 2-50 characters');
}

// Access and refresh tokens are issued as a pair so that signing out with
// the access token also voids its refresh token.
function issueTokens(state, userId) {
  const access = randomBytes(32).toString('base64url');
  const refresh = randomBytes(32).toString('base64url');
  state.tokens.set(tokenKey(access), { userId, kind: 'access', partner: tokenKey(refresh) });
  state.tokens.set(tokenKey(refresh), { userId, kind: 'refresh', partner: tokenKey(access) });
  return { access, refresh };
}

// The user ID for an access token, or '' when the token is unknown.
export function resolveAccessToken(state, token) {
  if (!token) return '';
  const entry = state.tokens.get(tokenKey(token));
  return entry && entry.kind === 'access' && state.users.has(entry.userId) ? entry.userId : '';
}

// Returns undefined when the address was taken while the password was being
// hashed (two registrations of one address at once).
async function createUser(state, { username, email, password }) {
  const passwordHash = await hashPassword(password);
  if (findUserByEmail(state, email)) return undefined;
  const user = { id: newId(), username, email, passwordHash, createdAt: nowStamp() };
  state.users.set(user.id, user);
  state.userIdsByEmail.set(email.trim().toLowerCase(), user.id);
  return user;
}

function sessionReply(user, tokens) {
  return {
    user_id: user.id,
    username: user.username,
    email: user.email,
    access_token: tokens.access,
    refresh_token: tokens.refresh,
  };
}

export function registerAccountRoutes(router, ctx) {
  const { state } = ctx;

  router.add(
    'POST',
    '/api/v1/auth/register',
    async (req, res) => {
      const body = await readJson(req);
      const email = textField(body, 'email').trim();
      const password = textField(body, 'password');
      const username = textField(body, 'username');
      if (!/^[^\s@]+@[^\s@]+$/.test(email)) throw new HttpError(400, 'a valid email address is required');
      if (password.length < MIN_PASSWORD) {
        throw new HttpError(400, `password must be at least ${MIN_PASSWORD} characters`);
      }
      checkUsername(username);
      if (findUserByEmail(state, email)) throw new HttpError(409, 'an account with this email already exists');
      const user = await createUser(state, { username, email, password });
      if (!user) throw new HttpError(409, 'an account with this email already exists');
      sendJson(res, 201, sessionReply(user, issueTokens(state, user.id)));
    },
    { auth: false },
  );

  router.add(
    'POST',
    '/api/v1/auth/login',
    async (req, res) => {
      const body = await readJson(req);
      const email = textField(body, 'email');
      const password = textField(body, 'password');
      const user = findUserByEmail(state, email);
      // The same text for an unknown address and a wrong password, so the
      // answer does not tell which accounts exist.
      if (!user || !(await verifyPassword(password, user.passwordHash))) {
        throw new HttpError(401, 'invalid email or password');
      }
      sendJson(res, 200, sessionReply(user, issueTokens(state, user.id)));
    },
    { auth: false },
  );

  router.add('POST', '/api/v1/auth/logout', async (req, res, { token }) => {
    const key = tokenKey(token);
    const entry = state.tokens.get(key);
    state.tokens.delete(key);
    if (entry) state.tokens.delete(entry.partner);
    sendEmpty(res);
  });

  router.add('GET', '/api/v1/users/me', async (req, res, { user }) => {
    sendJson(res, 200, userRecord(ctx, user));
  });

  router.add('PUT', '/api/v1/users/me', async (req, res, { user }) => {
    const body = await readJson(req);
    const username = textField(body, 'username');
    checkUsername(username);
    user.username = username;
    sendJson(res, 200, userRecord(ctx, user));
  });

  // Matches the query anywhere in the name or e-mail, ignoring case; the
  // searching user is left out since nobody sends files to themselves.
  router.add('GET', '/api/v1/users', async (req, res, { user, query }) => {
    const q = (query.get('q') ?? '').trim().toLowerCase();
    const page = Math.max(1, intParam(query, 'page', 1));
    let pageSize = intParam(query, 'page_size', 20);
    if (pageSize < 1) pageSize = 20;
    pageSize = Math.min(pageSize, 100);
    const matches = [...state.users.values()].filter(
      (u) =>
        u.id !== user.id &&
        (q === '' || u.username.toLowerCase().includes(q) || u.email.toLowerCase().includes(q)),
    );
    const start = (page - 1) * pageSize;
    sendJson(res, 200, {
      users: matches.slice(start, start + pageSize).map((u) => userRecord(ctx, u)),
      total: matches.length,
    });
  });

  registerBrowserSignIn(router, ctx);
}

// The browser sign-in stands in for an identity provider: the start hands out
// the address of a page of this service, and opening that page is the whole
// consent step.
function registerBrowserSignIn(router, ctx) {
  const { state } = ctx;

  function expireOld() {
    const limit = Date.now() - BROWSER_SIGN_IN_TTL_MS;
    for (const [key, entry] of state.browserSignIns) if (entry.created < limit) state.browserSignIns.delete(key);
  }

  async function demoUser() {
    const existing = findUserByEmail(state, DEMO_EMAIL);
    if (existing) return existing;
    // Nobody can sign in to the demo account with a password: it has a random one.
    const created = await createUser(state, {
      username: DEMO_USERNAME,
      email: DEMO_EMAIL,
      password: randomBytes(24).toString('base64url'),
    });
    return created ?? findUserByEmail(state, DEMO_EMAIL);
  }

  router.add(
    'GET',
    '/api/v1/auth/google/desktop',
    async (req, res) => {
      expireOld();
      const key = randomBytes(24).toString('base64url');
      state.browserSignIns.set(key, { created: Date.now(), userId: null });
      sendJson(res, 200, {
        auth_url: `${ctx.baseUrl()}/signin/browser?state=${encodeURIComponent(key)}`,
        state: key,
      });
    },
    { auth: false },
  );

  router.add(
    'GET',
    '/signin/browser',
    async (req, res, { query }) => {
      expireOld();
      const key = query.get('state') ?? '';
      const entry = state.browserSignIns.get(key);
      if (!entry) return sendPage(res, 404, 'Sign-in link expired', 'Start the sign-in again from Tamrok.');
      // "email" picks an existing account instead of the demo one, so tests
      // can check which user a browser sign-in produced.
      const email = query.get('email');
      const user = email ? findUserByEmail(state, email) : await demoUser();
      if (!user) return sendPage(res, 404, 'Unknown account', 'No account has this email address.');
      entry.userId = user.id;
      sendPage(res, 200, 'Signed in to Tamrok', `Signed in as ${user.username}. You can close this window.`);
    },
    { auth: false },
  );

  router.add(
    'GET',
    '/api/v1/auth/google/desktop/poll',
    async (req, res, { query }) => {
      expireOld();
      const key = query.get('state') ?? '';
      if (!key) throw new HttpError(400, 'state is required');
      const entry = state.browserSignIns.get(key);
      const user = entry?.userId ? state.users.get(entry.userId) : undefined;
      if (!user) throw new HttpError(404, 'sign-in not completed');
      // The tokens are handed out once; a second poll finds nothing.
      state.browserSignIns.delete(key);
      sendJson(res, 200, sessionReply(user, issueTokens(state, user.id)));
    },
    { auth: false },
  );
}

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function sendPage(res, status, title, message) {
  const html =
    `<!doctype html><html><head><meta charset="utf-8"><title>${escapeHtml(title)}</title></head>` +
    `<body style="font-family:sans-serif;text-align:center;margin-top:15vh">` +
    `<h1>${escapeHtml(title)}</h1><p>${escapeHtml(message)}</p></body></html>`;
  const body = Buffer.from(html, 'utf8');
  res.writeHead(status, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': body.length });
  res.end(body);
}
