import assert from 'node:assert/strict';
import { test } from 'node:test';
import { startService } from '../testing/kit.mjs';

test('register answers a session and the profile follows it', async (t) => {
  const svc = await startService(t);
  const res = await svc.api('POST', '/api/v1/auth/register', {
    json: { email: 'Ann@Example.test', password: 'secret1', username: 'Ann' },
  });
  assert.equal(res.status, 201);
  assert.deepEqual(Object.keys(res.json).sort(), ['access_token', 'email', 'refresh_token', 'user_id', 'username']);
  assert.match(res.json.user_id, /^[0-9a-f]{32}$/);
  assert.notEqual(res.json.access_token, res.json.refresh_token);

  const me = await svc.api('GET', '/api/v1/users/me', { token: res.json.access_token });
  assert.equal(me.status, 200);
  assert.equal(me.json.id, res.json.user_id);
  assert.equal(me.json.username, 'Ann');
  assert.equal(me.json.email, 'Ann@Example.test');
  assert.equal(me.json.online, false);
  assert.ok(!Number.isNaN(Date.parse(me.json.created_at)));
  assert.equal('avatar_url' in me.json, false);

  // The same address in another letter case is the same account.
  const again = await svc.api('POST', '/api/v1/auth/register', {
    json: { email: 'ann@example.TEST', password: 'other12', username: 'Ann2' },
  });
  assert.equal(again.status, 409);
  assert.equal(again.text, 'an account with this email already exists');
});

test('register refuses malformed input with 400 and a readable text', async (t) => {
  const svc = await startService(t);
  const good = { email: 'x@example.test', password: 'secret1', username: 'Xavier' };
  const cases = [
    [{ ...good, email: undefined }, 'email is required'],
    [{ ...good, email: 'no-at-sign' }, 'a valid email address is required'],
    [{ ...good, password: '12345' }, 'password must be at least 6 characters'],
    [{ ...good, username: 'x' }, 'username must be 2-50 characters'],
    [{ ...good, username: 'é'.repeat(26) }, 'username must be 2-50 characters'],
    [{ ...good, username: 42 }, 'username must be a string'],
  ];
  for (const [json, text] of cases) {
    const res = await svc.api('POST', '/api/v1/auth/register', { json });
    assert.equal(res.status, 400, JSON.stringify(json));
    assert.equal(res.text, text);
  }
  const broken = await svc.api('POST', '/api/v1/auth/register', {
    body: '{"email":',
    headers: { 'Content-Type': 'application/json' },
  });
  assert.equal(broken.status, 400);
});

test('login answers the session for the right password and 401 otherwise', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');

  const ok = await svc.api('POST', '/api/v1/auth/login', { json: { email: ann.email, password: ann.password } });
  assert.equal(ok.status, 200);
  assert.equal(ok.json.user_id, ann.id);
  assert.equal(ok.json.username, 'Ann');
  assert.equal(ok.json.email, ann.email);
  assert.ok(ok.json.refresh_token);
  const me = await svc.api('GET', '/api/v1/users/me', { token: ok.json.access_token });
  assert.equal(me.json.id, ann.id);

  // Unknown address and wrong password read the same.
  for (const json of [
    { email: ann.email, password: 'wrong password' },
    { email: 'nobody@example.test', password: ann.password },
  ]) {
    const res = await svc.api('POST', '/api/v1/auth/login', { json });
    assert.equal(res.status, 401);
    assert.equal(res.text, 'invalid email or password');
  }
});

test('every endpoint but the public ones refuses a missing or wrong bearer token', async (t) => {
  const svc = await startService(t);
  const guarded = [
    ['POST', '/api/v1/auth/logout'],
    ['GET', '/api/v1/users/me'],
    ['PUT', '/api/v1/users/me'],
    ['GET', '/api/v1/users?q=&page=1&page_size=5'],
    ['GET', '/api/v1/contacts'],
    ['GET', '/api/v1/contacts/pending'],
    ['POST', '/api/v1/contacts/someone'],
    ['PUT', '/api/v1/contacts/someone/accept'],
    ['DELETE', '/api/v1/contacts/someone'],
    ['GET', '/api/v1/transfers'],
    ['GET', '/api/v1/transfers/incoming'],
    ['POST', '/api/v1/transfers/x/accept'],
    ['POST', '/api/v1/transfers/x/decline'],
    ['DELETE', '/api/v1/relay/x'],
    ['POST', '/api/v1/relay/upload/someone'],
    ['GET', '/api/v1/relay/download/x'],
    ['GET', '/api/v1/notifications?limit=50&offset=0'],
    ['POST', '/api/v1/notifications/x/read'],
    ['POST', '/api/v1/notifications/read-all'],
    ['POST', '/api/v1/push/subscribe'],
    ['DELETE', '/api/v1/push/subscribe'],
  ];
  for (const token of [undefined, 'not-a-token']) {
    for (const [method, path] of guarded) {
      const res = await svc.api(method, path, { token });
      assert.equal(res.status, 401, `${method} ${path} with token ${token}`);
      assert.equal(res.text, 'missing or invalid token');
    }
  }

  // A refresh token is not an access token.
  const login = await svc.api('POST', '/api/v1/auth/login', { json: await credentials(svc) });
  const refresh = await svc.api('GET', '/api/v1/users/me', { token: login.json.refresh_token });
  assert.equal(refresh.status, 401);

  const open = [
    ['GET', '/api/v1/push/vapid-public-key', 200],
    ['GET', '/api/v1/auth/google/desktop', 200],
    ['GET', '/api/v1/auth/google/desktop/poll?state=unknown', 404],
  ];
  for (const [method, path, status] of open) {
    assert.equal((await svc.api(method, path)).status, status, path);
  }
});

async function credentials(svc) {
  const user = await svc.register();
  return { email: user.email, password: user.password };
}

test('logout voids that session only', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const second = await svc.api('POST', '/api/v1/auth/login', { json: { email: ann.email, password: ann.password } });

  assert.equal((await svc.api('POST', '/api/v1/auth/logout', { token: ann.token })).status, 204);
  assert.equal((await svc.api('GET', '/api/v1/users/me', { token: ann.token })).status, 401);
  assert.equal((await svc.api('GET', '/api/v1/users/me', { token: second.json.access_token })).status, 200);
});

test('profile rename keeps to 2-50 bytes of UTF-8', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const cases = [
    ['é', 200], // one letter, two bytes
    ['  ', 200],
    ['a'.repeat(50), 200],
    ['a', 400],
    ['a'.repeat(51), 400],
    ['é'.repeat(26), 400], // 26 letters, 52 bytes
  ];
  for (const [username, status] of cases) {
    const res = await svc.api('PUT', '/api/v1/users/me', { token: ann.token, json: { username } });
    assert.equal(res.status, status, JSON.stringify(username));
    if (status === 200) assert.equal(res.json.username, username);
  }
  const me = await svc.api('GET', '/api/v1/users/me', { token: ann.token });
  assert.equal(me.json.username, 'a'.repeat(50));
});

test('people search matches name or e-mail, pages, counts and leaves out the searcher', async (t) => {
  const svc = await startService(t);
  const me = await svc.register('Searcher');
  for (const name of ['Alice', 'alan', 'Bob', 'Carla']) await svc.register(name);

  const search = async (q, page, size) =>
    (await svc.api('GET', `/api/v1/users?q=${encodeURIComponent(q)}&page=${page}&page_size=${size}`, { token: me.token })).json;

  const al = await search('AL', 1, 20);
  assert.equal(al.total, 2);
  assert.deepEqual(al.users.map((u) => u.username).sort(), ['Alice', 'alan']);

  const byMail = await search('carla-', 1, 20);
  assert.deepEqual(byMail.users.map((u) => u.username), ['Carla']);

  const all = await search('', 1, 3);
  assert.equal(all.total, 4);
  assert.equal(all.users.length, 3);
  const rest = await search('', 2, 3);
  assert.equal(rest.users.length, 1);
  const names = [...all.users, ...rest.users].map((u) => u.username);
  assert.equal(new Set(names).size, 4);
  assert.ok(!names.includes('Searcher'));
  for (const u of all.users) assert.deepEqual(Object.keys(u), ['id', 'username', 'email', 'online', 'created_at']);
});

test('online flags follow open realtime connections', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  const bobOnline = async () =>
    (await svc.api('GET', '/api/v1/users?q=Bob&page=1&page_size=5', { token: ann.token })).json.users[0].online;

  assert.equal(await bobOnline(), false);
  const conn = svc.connect(bob.token);
  await conn.opened;
  assert.equal(await bobOnline(), true);
  assert.equal((await svc.api('GET', '/api/v1/users/me', { token: bob.token })).json.online, true);
  conn.close();
});

test('browser sign-in: start, poll 404 until the page is opened, then tokens once', async (t) => {
  const svc = await startService(t);
  const start = await svc.api('GET', '/api/v1/auth/google/desktop');
  assert.equal(start.status, 200);
  const { auth_url: authUrl, state } = start.json;
  assert.ok(state);
  const page = new URL(authUrl);
  assert.equal(page.hostname, '127.0.0.1');
  assert.equal(Number(page.port), svc.port);

  const poll = () => svc.api('GET', `/api/v1/auth/google/desktop/poll?state=${encodeURIComponent(state)}`);
  assert.equal((await poll()).status, 404);

  const opened = await svc.api('GET', page.pathname + page.search);
  assert.equal(opened.status, 200);
  assert.match(opened.headers['content-type'], /text\/html/);

  const done = await poll();
  assert.equal(done.status, 200);
  assert.ok(done.json.access_token && done.json.refresh_token && done.json.user_id);
  const me = await svc.api('GET', '/api/v1/users/me', { token: done.json.access_token });
  assert.equal(me.json.id, done.json.user_id);
  assert.equal(me.json.email, 'demo@tamrok.test');

  assert.equal((await poll()).status, 404, 'the tokens are handed out once');

  // A second browser sign-in lands on the same demo account.
  const next = (await svc.api('GET', '/api/v1/auth/google/desktop')).json;
  const nextPage = new URL(next.auth_url);
  await svc.api('GET', nextPage.pathname + nextPage.search);
  const again = await svc.api('GET', `/api/v1/auth/google/desktop/poll?state=${encodeURIComponent(next.state)}`);
  assert.equal(again.json.user_id, done.json.user_id);
});

test('browser sign-in page can pick an existing account and refuses unknown states', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const { auth_url: authUrl, state } = (await svc.api('GET', '/api/v1/auth/google/desktop')).json;
  const page = new URL(authUrl);

  const unknownAccount = await svc.api('GET', `${page.pathname}${page.search}&email=nobody%40example.test`);
  assert.equal(unknownAccount.status, 404);
  const picked = await svc.api('GET', `${page.pathname}${page.search}&email=${encodeURIComponent(ann.email)}`);
  assert.equal(picked.status, 200);
  const done = await svc.api('GET', `/api/v1/auth/google/desktop/poll?state=${encodeURIComponent(state)}`);
  assert.equal(done.json.user_id, ann.id);

  assert.equal((await svc.api('GET', '/signin/browser?state=made-up')).status, 404);
  assert.equal((await svc.api('GET', '/api/v1/auth/google/desktop/poll')).status, 400);
});
