import assert from 'node:assert/strict';
import { test } from 'node:test';
import { WebSocket } from 'ws';
import { MAX_MESSAGE_BYTES } from '../lib/realtime.mjs';
import { startService } from '../testing/kit.mjs';

test('the upgrade needs a valid access token in "token" on /ws', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const login = await svc.api('POST', '/api/v1/auth/login', { json: { email: ann.email, password: ann.password } });
  const cases = [
    ['', 401],
    ['made-up', 401],
    [login.json.refresh_token, 401],
  ];
  for (const [token, status] of cases) {
    await assert.rejects(svc.connect(token).opened, (err) => err.status === status);
  }
  const elsewhere = new WebSocket(`ws://127.0.0.1:${svc.port}/realtime?token=${ann.token}`);
  const refused = await new Promise((resolve) => elsewhere.on('unexpected-response', (_req, res) => resolve(res.statusCode)));
  assert.equal(refused, 404);
  await svc.connect(ann.token).opened;
});

test('a message with "to" reaches every connection of that user, "from" set by the service, payload verbatim', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  const annLive = svc.connect(ann.token);
  const bobPhone = svc.connect(bob.token);
  const bobDesk = svc.connect(bob.token);
  await Promise.all([annLive.opened, bobPhone.opened, bobDesk.opened]);

  // Spacing and number spelling inside the payload must survive the trip.
  const payload = '{"transfer_id":"t1","filename":"f","size":3,"bytes_read":1,"progress":33.330,"2":[1, 2]}';
  annLive.send(`{"type":"relay-upload-progress","from":"someone-else","to":"${bob.id}","payload":${payload}}`);

  const expected = `{"type":"relay-upload-progress","from":"${ann.id}","to":"${bob.id}","payload":${payload}}`;
  assert.equal(await bobPhone.nextRaw('relay-upload-progress'), expected);
  assert.equal(await bobDesk.nextRaw('relay-upload-progress'), expected);

  // Without "from" and without a payload.
  annLive.send({ type: 'ping-me', to: bob.id });
  assert.equal(await bobPhone.nextRaw('ping-me'), `{"type":"ping-me","from":"${ann.id}","to":"${bob.id}"}`);

  // The sender's own connection does not get a copy.
  await svc.api('POST', '/__test/send', { json: { user_id: ann.id, message: { type: 'marker', from: '' } } });
  await annLive.next('marker');
  assert.deepEqual(annLive.pending(), []);
});

test('frames without an addressee are dropped and the connection goes on', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  const annLive = svc.connect(ann.token);
  const bobLive = svc.connect(bob.token);
  await Promise.all([annLive.opened, bobLive.opened]);

  const junk = [
    'not json',
    'null',
    '[1,2]',
    JSON.stringify({ type: 'no-to', payload: {} }),
    JSON.stringify({ type: 'empty-to', to: '' }),
    JSON.stringify({ type: 7, to: bob.id }),
    JSON.stringify({ type: 'to-nobody', to: 'no-such-user' }),
  ];
  for (const frame of junk) annLive.send(frame);
  annLive.ws.send(Buffer.from(JSON.stringify({ type: 'binary', to: bob.id })), { binary: true });
  annLive.send({ type: 'after', to: bob.id });

  await bobLive.next('after');
  assert.deepEqual(bobLive.pending(), []);
});

test('a message over the bound (64 MiB) ends the connection', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const annLive = svc.connect(ann.token);
  await annLive.opened;
  assert.equal(MAX_MESSAGE_BYTES, 64 * 1024 * 1024);
  const filler = 'x'.repeat(MAX_MESSAGE_BYTES);
  annLive.send({ type: 'big', to: ann.id, payload: { filler } });
  assert.equal(await annLive.closed, 1009);
});

test('a message of exactly the bound is delivered', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  const annLive = svc.connect(ann.token);
  const bobLive = svc.connect(bob.token);
  await Promise.all([annLive.opened, bobLive.opened]);
  const head = `{"type":"big","to":"${bob.id}","payload":"`;
  const frame = `${head}${'x'.repeat(MAX_MESSAGE_BYTES - head.length - 2)}"}`;
  assert.equal(Buffer.byteLength(frame), MAX_MESSAGE_BYTES);
  annLive.send(frame);
  assert.equal((await bobLive.next('big')).from, ann.id);
});

test('the service pings, and ends a connection that stops answering', async (t) => {
  const svc = await startService(t, { pingIntervalMs: 20, pongTimeoutMs: 100 });
  const ann = await svc.register('Ann');

  // Ten pings are at least nine intervals apart, longer than the pong
  // timeout: only the pongs can have kept this connection open.
  const answering = svc.connect(ann.token);
  const tenPings = new Promise((resolve) => {
    let pings = 0;
    answering.ws.on('ping', () => ++pings === 10 && resolve('open'));
  });
  assert.equal(await Promise.race([tenPings, answering.closed.then(() => 'closed')]), 'open');

  const silent = svc.connect(ann.token, { autoPong: false });
  assert.equal(await silent.closed, 1006);
});
