import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { test } from 'node:test';
import { startService } from '../testing/kit.mjs';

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
  ];
  for (const json of bad) assert.equal((await svc.api('POST', '/__test/faults', { json })).status, 400, JSON.stringify(json));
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
  assert.deepEqual(state, { users: [], connections: {}, transfers: [], uploads_in_flight: 0 });
  assert.deepEqual(readdirSync(svc.dataDir), []);
  // The fault set before the reset is gone too.
  await svc.register('Ann');
});
