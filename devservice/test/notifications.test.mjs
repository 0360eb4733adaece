import assert from 'node:assert/strict';
import { test } from 'node:test';
import { startService } from '../testing/kit.mjs';

// Three notifications for Bob, made by contact requests from three users.
async function bobWithThreeNotifications(svc) {
  const bob = await svc.register('Bob');
  const senders = [];
  for (const name of ['Ann', 'Cat', 'Dan']) {
    const sender = await svc.register(name);
    await svc.api('POST', `/api/v1/contacts/${bob.id}`, { token: sender.token });
    senders.push(sender);
  }
  return { bob, senders };
}

test('the notification list pages newest first with unread and total counts', async (t) => {
  const svc = await startService(t);
  const { bob, senders } = await bobWithThreeNotifications(svc);
  const list = async (query) => (await svc.api('GET', `/api/v1/notifications?${query}`, { token: bob.token })).json;

  const all = await list('limit=50&offset=0');
  assert.equal(all.total, 3);
  assert.equal(all.unread, 3);
  assert.deepEqual(
    all.notifications.map((n) => n.sender_id),
    senders.map((s) => s.id).reverse(),
  );
  const first = all.notifications[0];
  assert.deepEqual(Object.keys(first), ['id', 'user_id', 'type', 'title', 'message', 'sender_id', 'ref_id', 'read', 'created_at']);
  assert.equal(first.user_id, bob.id);
  assert.equal(first.type, 'contact_request');
  assert.equal(first.read, false);
  assert.ok(first.title && first.message.includes('Dan'));

  const cases = [
    ['limit=2&offset=0', ['Dan', 'Cat']],
    ['limit=2&offset=2', ['Ann']],
    ['limit=2&offset=5', []],
    ['limit=0&offset=0', ['Dan', 'Cat', 'Ann']], // out of range: the default page size
    ['limit=101&offset=-3', ['Dan', 'Cat', 'Ann']],
  ];
  for (const [query, names] of cases) {
    const page = await list(query);
    assert.deepEqual(page.notifications.map((n) => n.message.split(' ')[0]), names, query);
    assert.equal(page.total, 3, query);
  }
  assert.equal((await svc.api('GET', '/api/v1/notifications?limit=x', { token: bob.token })).status, 400);

  // Other users' notifications are out of reach.
  const other = (await svc.api('GET', '/api/v1/notifications', { token: senders[0].token })).json;
  assert.equal(other.total, 0);
  assert.equal((await svc.api('POST', `/api/v1/notifications/${first.id}/read`, { token: senders[0].token })).status, 404);
});

test('marking one and all notifications read', async (t) => {
  const svc = await startService(t);
  const { bob } = await bobWithThreeNotifications(svc);
  const list = async () => (await svc.api('GET', '/api/v1/notifications?limit=50&offset=0', { token: bob.token })).json;
  const [newest] = (await list()).notifications;

  assert.equal((await svc.api('POST', `/api/v1/notifications/${newest.id}/read`, { token: bob.token })).status, 204);
  const afterOne = await list();
  assert.equal(afterOne.unread, 2);
  assert.equal(afterOne.notifications.find((n) => n.id === newest.id).read, true);
  assert.equal((await svc.api('POST', '/api/v1/notifications/nope/read', { token: bob.token })).status, 404);

  assert.equal((await svc.api('POST', '/api/v1/notifications/read-all', { token: bob.token })).status, 204);
  const afterAll = await list();
  assert.equal(afterAll.unread, 0);
  assert.equal(afterAll.total, 3);
});

test('push subscriptions and the public key', async (t) => {
  const svc = await startService(t, { vapidPublicKey: 'configured-key' });
  const ann = await svc.register('Ann');

  const key = await svc.api('GET', '/api/v1/push/vapid-public-key');
  assert.deepEqual(key.json, { public_key: 'configured-key' });

  const subscription = { endpoint: 'https://push.example.test/a?x=1&y=2', p256dh: 'p', auth: 'a' };
  const cases = [
    [subscription, 201],
    [subscription, 201], // the same endpoint again replaces it
    [{ ...subscription, endpoint: '' }, 400],
    [{ endpoint: 'https://push.example.test/b', p256dh: 'p' }, 400],
  ];
  for (const [json, status] of cases) {
    assert.equal((await svc.api('POST', '/api/v1/push/subscribe', { token: ann.token, json })).status, status);
  }
  assert.equal((await svc.api('DELETE', '/api/v1/push/subscribe', { token: ann.token })).status, 204);
});
