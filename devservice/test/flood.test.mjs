import assert from 'node:assert/strict';
import { test } from 'node:test';
import { startService } from '../testing/kit.mjs';

test('flood: numbered frames reach every open connection of the user, in order, and no one else', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  const annConnections = [svc.connect(ann.token), svc.connect(ann.token)];
  const bobConnection = svc.connect(bob.token);
  for (const c of [...annConnections, bobConnection]) await c.opened;

  const count = 2500; // spans several turns of the service's loop
  const res = await svc.api('POST', '/__test/flood', { json: { user_id: ann.id, count } });
  assert.equal(res.status, 200);
  assert.deepEqual(res.json, { delivered: 2 * count });

  for (const c of annConnections) {
    for (let seq = 0; seq < count; seq++) {
      const raw = await c.nextRaw('relay-progress');
      assert.equal(raw, `{"type":"relay-progress","from":"","to":"${ann.id}","payload":{"seq":${seq}}}`);
    }
  }

  // A chosen type, and a marker through the ordinary control to show Bob got nothing before it.
  const typed = await svc.api('POST', '/__test/flood', { json: { user_id: bob.id, count: 2, type: 'x-load' } });
  assert.deepEqual(typed.json, { delivered: 2 });
  assert.deepEqual((await bobConnection.next('x-load')).payload, { seq: 0 });
  assert.deepEqual((await bobConnection.next('x-load')).payload, { seq: 1 });
  assert.deepEqual(bobConnection.pending(), []);
});

test('flood: bad requests are refused, and a user with no connection gets nothing', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const cases = [
    [{}, 400],
    [{ user_id: ann.id, count: -1 }, 400],
    [{ user_id: ann.id, count: 1.5 }, 400],
    [{ user_id: ann.id, count: 10_000_001 }, 400],
    [{ user_id: ann.id, type: '' }, 400],
    [{ user_id: ann.id, type: 7 }, 400],
  ];
  for (const [json, status] of cases) {
    assert.equal((await svc.api('POST', '/__test/flood', { json })).status, status, JSON.stringify(json));
  }
  const offline = await svc.api('POST', '/__test/flood', { json: { user_id: ann.id, count: 3 } });
  assert.deepEqual(offline.json, { delivered: 0 });
});

test('flood exists only in test mode', async (t) => {
  const svc = await startService(t, { test: false });
  assert.equal((await svc.api('POST', '/__test/flood', { json: {} })).status, 404);
});
