import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { connect } from 'node:net';
import { test } from 'node:test';
import { startService } from '../testing/kit.mjs';

// Polls the service's state until `check` accepts it; no fixed sleeps.
async function waitForState(svc, check) {
  for (;;) {
    const state = (await svc.api('GET', '/__test/state')).json;
    if (check(state)) return state;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// One GET written on a raw socket; resolves to everything that came back before the service
// closed the connection, so a body longer than its declared length is seen whole.
function rawGet(port, path, token) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1');
    const chunks = [];
    socket.on('data', (c) => chunks.push(c));
    socket.on('error', reject);
    socket.on('close', () => {
      const all = Buffer.concat(chunks);
      const split = all.indexOf('\r\n\r\n');
      resolve({ head: all.subarray(0, split).toString('latin1'), body: all.subarray(split + 4) });
    });
    socket.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer ${token}\r\n\r\n`);
  });
}

test('test controls exist only in test mode', async (t) => {
  const svc = await startService(t, { test: false });
  for (const path of ['/__test/reset', '/__test/faults', '/__test/drop-connections']) {
    assert.equal((await svc.api('POST', path, { json: {} })).status, 404, path);
  }
  assert.equal((await svc.api('GET', '/__test/state')).status, 404);
});

test('faults: the next N requests of a path answer a chosen status and body', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const login = () => svc.api('POST', '/api/v1/auth/login', { json: { email: ann.email, password: ann.password } });

  const set = await svc.api('POST', '/__test/faults', {
    json: { path: '/api/v1/auth/login', count: 2, status: 503, body: 'try later' },
  });
  assert.equal(set.status, 204);
  for (let i = 0; i < 2; i++) {
    const res = await login();
    assert.equal(res.status, 503);
    assert.equal(res.text, 'try later');
  }
  assert.equal((await login()).status, 200);
});

test('faults match by method and by path prefix, and delays pass through to the real answer', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const rules = [
    { path: '/api/v1/contacts*', method: 'delete', status: 500, body: '{"x":1}', content_type: 'application/json' },
    { path: '/api/v1/users/me', delay_ms: 30 },
  ];
  for (const json of rules) await svc.api('POST', '/__test/faults', { json });

  assert.equal((await svc.api('GET', '/api/v1/contacts', { token: ann.token })).status, 200, 'other method');
  const failed = await svc.api('DELETE', '/api/v1/contacts/anyone', { token: ann.token });
  assert.equal(failed.status, 500);
  assert.equal(failed.headers['content-type'], 'application/json');
  assert.equal(failed.text, '{"x":1}');
  const delayed = await svc.api('GET', '/api/v1/users/me', { token: ann.token });
  assert.equal(delayed.status, 200);
  assert.equal(delayed.json.id, ann.id);
});

test('faults can drop the connection without an answer', async (t) => {
  const svc = await startService(t);
  await svc.api('POST', '/__test/faults', { json: { path: '/api/v1/push/vapid-public-key', drop: true } });
  await assert.rejects(svc.api('GET', '/api/v1/push/vapid-public-key'));
  assert.equal((await svc.api('GET', '/api/v1/push/vapid-public-key')).status, 200);
});

test('fault rules are checked', async (t) => {
  const svc = await startService(t);
  const bad = [
    { path: 'no-slash' },
    { path: '/x', count: -1 },
    { path: '/x', status: 99 },
    { path: '/x', delay_ms: 1.5 },
    { path: '/x', status: 500, headers: ['Location'] },
    { path: '/x', status: 500, headers: { 'Bad Name': 'v' } },
    { path: '/x', status: 500, headers: { Location: 'a\r\nInjected: 1' } },
    { path: '/x', status: 500, headers: { Retry: 5 } },
    { path: '/x', body_bytes: 10 },
    { path: '/x', status: 500, body_bytes: -1 },
    { path: '/x', reset_after_bytes: 10, status: 500 },
    { path: '/x', reset_after_bytes: 10, drop: true },
  ];
  for (const json of bad) assert.equal((await svc.api('POST', '/__test/faults', { json })).status, 400, JSON.stringify(json));
});

test('faults add headers and stream a generated body of any size', async (t) => {
  const svc = await startService(t);
  await svc.api('POST', '/__test/faults', {
    json: { path: '/api/v1/auth/login', status: 302, headers: { Location: '/elsewhere', 'X-Extra': 'yes' } },
  });
  const moved = await svc.api('POST', '/api/v1/auth/login', { json: {} });
  assert.equal(moved.status, 302);
  assert.equal(moved.headers.location, '/elsewhere');
  assert.equal(moved.headers['x-extra'], 'yes');

  const size = 3 * 65536 + 5; // several pieces and a part of one
  await svc.api('POST', '/__test/faults', { json: { path: '/api/v1/users/me', status: 500, body: 'abc', body_bytes: size } });
  await svc.api('POST', '/__test/faults', { json: { path: '/api/v1/users/me', status: 502, body_bytes: 40 } });
  const big = await svc.api('GET', '/api/v1/users/me');
  assert.equal(big.status, 500);
  assert.equal(big.headers['content-length'], String(size));
  assert.equal(big.text, 'abc'.repeat(Math.ceil(size / 3)).slice(0, size));
  const filler = await svc.api('GET', '/api/v1/users/me');
  assert.equal(filler.text, 'generated error body. generated error bo');
});

test('a generated body stops when the reader goes away, and the service goes on', async (t) => {
  const svc = await startService(t);
  await svc.api('POST', '/__test/faults', { json: { path: '/api/v1/users/me', status: 500, body_bytes: 1 << 30 } });
  const seen = await new Promise((resolve, reject) => {
    const socket = connect(svc.port, '127.0.0.1');
    let bytes = 0;
    socket.on('data', (c) => {
      bytes += c.length;
      if (bytes > 100_000) socket.destroy();
    });
    socket.on('close', () => resolve(bytes));
    socket.on('error', reject);
    socket.write('GET /api/v1/users/me HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
  });
  assert.ok(seen < 1 << 30);
  assert.equal((await svc.api('GET', '/api/v1/push/vapid-public-key')).status, 200);
});

test('reset an upload after N body bytes: the sender sees a reset, the service keeps nothing', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  await svc.api('POST', '/__test/faults', { json: { path: '/api/v1/relay/upload/*', reset_after_bytes: 4096 } });
  await assert.rejects(svc.upload(ann.token, bob.id, { content: 'x'.repeat(4 << 20) }), (err) =>
    ['ECONNRESET', 'EPIPE'].includes(err.code),
  );
  const state = await waitForState(svc, (s) => s.uploads_in_flight === 0);
  assert.deepEqual(state.transfers, []);
  assert.deepEqual(readdirSync(svc.dataDir), []);
  // The rule is used up: the same upload goes through now.
  const again = await svc.upload(ann.token, bob.id, { content: 'x'.repeat(4 << 20) });
  assert.equal(again.status, 201);
  assert.equal(again.json.size, 4 << 20);
});

test('refuse the next N realtime upgrades', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  await svc.api('POST', '/__test/refuse-upgrades', { json: { count: 2, status: 502 } });
  for (let i = 0; i < 2; i++) await assert.rejects(svc.connect(ann.token).opened, (err) => err.status === 502);
  await svc.connect(ann.token).opened;
});

test('drop realtime connections, all or one user\'s, without a close frame', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  const annLive = svc.connect(ann.token);
  const bobLive = svc.connect(bob.token);
  await Promise.all([annLive.opened, bobLive.opened]);

  const one = await svc.api('POST', '/__test/drop-connections', { json: { user_id: ann.id } });
  assert.deepEqual(one.json, { dropped: 1 });
  assert.equal(await annLive.closed, 1006);
  assert.equal(bobLive.ws.readyState, bobLive.ws.OPEN);

  const all = await svc.api('POST', '/__test/drop-connections');
  assert.deepEqual(all.json, { dropped: 1 });
  assert.equal(await bobLive.closed, 1006);
});

test('cut a download short: full Content-Length, fewer bytes, transfer not completed', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  const { transfer_id: id } = (await svc.upload(ann.token, bob.id, { content: 'x'.repeat(1000) })).json;

  for (const afterBytes of [600, 0]) {
    await svc.api('POST', '/__test/cut-download', { json: { after_bytes: afterBytes, transfer_id: id } });
    const cut = await svc.download(bob.token, id);
    assert.equal(cut.status, 200);
    assert.equal(cut.headers['content-length'], '1000');
    assert.equal(cut.body.length, afterBytes);
    assert.equal(cut.complete, false);
    assert.equal((await svc.api('GET', '/__test/state')).json.transfers[0].status, 'pending');
  }

  const whole = await svc.download(bob.token, id);
  assert.equal(whole.body.length, 1000);
  assert.ok(whole.complete);
});

test('a download can declare a wrong length: more than is sent, or fewer', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  const content = Buffer.from('0123456789'.repeat(100));
  const { transfer_id: id } = (await svc.upload(ann.token, bob.id, { content })).json;
  const cases = [
    { json: { declared_length: 1500 }, declared: '1500', sent: 1000 },
    { json: { declared_length: 1500, after_bytes: 200 }, declared: '1500', sent: 200 },
    { json: { declared_length: 400 }, declared: '400', sent: 1000 },
  ];
  for (const c of cases) {
    await svc.api('POST', '/__test/cut-download', { json: { ...c.json, transfer_id: id } });
    const reply = await rawGet(svc.port, `/api/v1/relay/download/${id}`, bob.token);
    assert.match(reply.head, /^HTTP\/1\.1 200 /, JSON.stringify(c.json));
    assert.match(reply.head, new RegExp(`\r\ncontent-length: ${c.declared}\r\n`, 'i'));
    assert.ok(reply.body.equals(content.subarray(0, c.sent)), JSON.stringify(c.json));
    assert.equal((await svc.api('GET', '/__test/state')).json.transfers[0].status, 'pending');
  }
  const whole = await svc.download(bob.token, id);
  assert.ok(whole.complete && whole.body.equals(content));
});

test('downloads serve a range from byte N with an ETag, honour If-Range, and can be made to ignore ranges', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  const content = '0123456789'.repeat(100);
  const { transfer_id: id } = (await svc.upload(ann.token, bob.id, { content })).json;
  const path = `/api/v1/relay/download/${id}`;
  const get = (headers) => svc.api('GET', path, { token: bob.token, headers });

  const whole = await get({});
  assert.equal(whole.status, 200);
  assert.equal(whole.headers['accept-ranges'], 'bytes');
  const etag = whole.headers.etag;
  assert.match(etag, /^"[0-9a-f]{64}"$/);

  const cases = [
    { label: 'from byte 400', headers: { Range: 'bytes=400-' }, status: 206, body: content.slice(400), range: 'bytes 400-999/1000' },
    { label: 'If-Range that matches', headers: { Range: 'bytes=999-', 'If-Range': etag }, status: 206, body: '9', range: 'bytes 999-999/1000' },
    { label: 'If-Range that does not match', headers: { Range: 'bytes=400-', 'If-Range': '"other"' }, status: 200, body: content },
    { label: 'a range of another form', headers: { Range: 'bytes=0-10' }, status: 200, body: content },
    { label: 'past the end', headers: { Range: 'bytes=1000-' }, status: 416, body: '', range: 'bytes */1000' },
  ];
  for (const c of cases) {
    const reply = await get(c.headers);
    assert.equal(reply.status, c.status, c.label);
    assert.equal(reply.text, c.body, c.label);
    assert.equal(reply.headers['content-range'], c.range, c.label);
  }

  // A cut applies to the ranged reply's own bytes.
  await svc.api('POST', '/__test/cut-download', { json: { after_bytes: 100, transfer_id: id } });
  const cut = await rawGetWith(svc.port, path, bob.token, 'Range: bytes=300-\r\n');
  assert.match(cut.head, /^HTTP\/1\.1 206 /);
  assert.equal(cut.body.toString(), content.slice(300, 400));

  await svc.api('POST', '/__test/ranges', { json: { enabled: false } });
  const ignored = await get({ Range: 'bytes=400-' });
  assert.equal(ignored.status, 200);
  assert.equal(ignored.text, content);
  assert.equal(ignored.headers['accept-ranges'], undefined);
  assert.equal((await svc.api('POST', '/__test/ranges', { json: { enabled: 'no' } })).status, 400);
  await svc.api('POST', '/__test/reset');
  assert.equal((await svc.api('GET', '/__test/state')).json.download_bytes_served, 0);
});

function rawGetWith(port, path, token, extra) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1');
    const chunks = [];
    socket.on('data', (c) => chunks.push(c));
    socket.on('error', reject);
    socket.on('close', () => {
      const all = Buffer.concat(chunks);
      const split = all.indexOf('\r\n\r\n');
      resolve({ head: all.subarray(0, split).toString('latin1'), body: all.subarray(split + 4) });
    });
    socket.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer ${token}\r\n${extra}\r\n`);
  });
}

test('send an arbitrary frame to a user', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const annLive = svc.connect(ann.token);
  await annLive.opened;
  const got = new Promise((resolve) => annLive.ws.once('message', (data) => resolve(data.toString())));
  const res = await svc.api('POST', '/__test/send', { json: { user_id: ann.id, frame: 'not json at all' } });
  assert.deepEqual(res.json, { delivered: 1 });
  assert.equal(await got, 'not json at all');
});

test('reset forgets everything and drops connections', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  await svc.upload(ann.token, bob.id, {});
  await svc.api('POST', '/__test/faults', { json: { path: '/api/v1/auth/register', status: 500 } });
  const annLive = svc.connect(ann.token);
  await annLive.opened;

  assert.equal((await svc.api('POST', '/__test/reset')).status, 204);
  assert.equal(await annLive.closed, 1006);
  assert.equal((await svc.api('GET', '/api/v1/users/me', { token: ann.token })).status, 401);
  const login = await svc.api('POST', '/api/v1/auth/login', { json: { email: ann.email, password: ann.password } });
  assert.equal(login.status, 401);
  const state = (await svc.api('GET', '/__test/state')).json;
  assert.deepEqual(state, { users: [], connections: {}, transfers: [], uploads_in_flight: 0, download_bytes_served: 0 });
  assert.deepEqual(readdirSync(svc.dataDir), []);
  // The fault set before the reset is gone too.
  await svc.register('Ann');
});

test('revoke-tokens: every token of the user answers 401 afterwards, other users keep theirs', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  assert.equal((await svc.api('GET', '/api/v1/users/me', { token: ann.token })).status, 200);

  const revoked = await svc.api('POST', '/__test/revoke-tokens', { json: { user_id: ann.id } });
  assert.equal(revoked.status, 200);
  assert.deepEqual(revoked.json, { revoked: 2 }); // the access token and its refresh partner
  const refused = await svc.api('GET', '/api/v1/users/me', { token: ann.token });
  assert.equal(refused.status, 401);
  assert.equal((await svc.api('GET', '/api/v1/users/me', { token: bob.token })).status, 200);

  // signing in again issues a token that works
  const again = await svc.api('POST', '/api/v1/auth/login', { json: { email: ann.email, password: ann.password } });
  assert.equal((await svc.api('GET', '/api/v1/users/me', { token: again.json.access_token })).status, 200);

  assert.equal((await svc.api('POST', '/__test/revoke-tokens', { json: {} })).status, 400);
});
