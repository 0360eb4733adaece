import assert from 'node:assert/strict';
import { test } from 'node:test';
import { startService } from '../testing/kit.mjs';

test('a contact request and its acceptance reach the other side live and in the lists', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  const annLive = svc.connect(ann.token);
  const bobLive = svc.connect(bob.token);
  await Promise.all([annLive.opened, bobLive.opened]);

  assert.equal((await svc.api('POST', `/api/v1/contacts/${bob.id}`, { token: ann.token })).status, 201);

  const request = await bobLive.next('contact-request');
  assert.equal(request.from, ann.id);
  assert.equal(request.payload.user_id, ann.id);
  assert.equal(request.payload.username, 'Ann');
  const requestNote = await bobLive.next('notification');
  assert.equal(requestNote.payload.type, 'contact_request');
  assert.equal(requestNote.payload.sender_id, ann.id);

  const pending = (await svc.api('GET', '/api/v1/contacts/pending', { token: bob.token })).json;
  assert.equal(pending.length, 1);
  assert.deepEqual(Object.keys(pending[0]), ['id', 'user_id', 'username', 'status', 'online', 'created_at']);
  assert.equal(pending[0].user_id, ann.id);
  assert.equal(pending[0].username, 'Ann');
  assert.equal(pending[0].status, 'pending');
  assert.equal(pending[0].online, true);
  // The requester waits for an answer; nothing is pending on that side.
  assert.deepEqual((await svc.api('GET', '/api/v1/contacts/pending', { token: ann.token })).json, []);
  assert.deepEqual((await svc.api('GET', '/api/v1/contacts', { token: ann.token })).json, []);

  assert.equal((await svc.api('PUT', `/api/v1/contacts/${ann.id}/accept`, { token: bob.token })).status, 200);
  const accepted = await annLive.next('contact-accepted');
  assert.equal(accepted.from, bob.id);
  assert.equal(accepted.payload.user_id, bob.id);
  assert.equal((await annLive.next('notification')).payload.type, 'contact_accepted');

  const annContacts = (await svc.api('GET', '/api/v1/contacts', { token: ann.token })).json;
  const bobContacts = (await svc.api('GET', '/api/v1/contacts', { token: bob.token })).json;
  assert.deepEqual(
    annContacts.map((c) => [c.user_id, c.username, c.status]),
    [[bob.id, 'Bob', 'accepted']],
  );
  assert.deepEqual(
    bobContacts.map((c) => [c.user_id, c.username, c.status]),
    [[ann.id, 'Ann', 'accepted']],
  );
  assert.equal(annContacts[0].id, bobContacts[0].id, 'one relation seen from both sides');
  assert.deepEqual((await svc.api('GET', '/api/v1/contacts/pending', { token: bob.token })).json, []);
});

test('contact operations refuse what makes no sense', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  const cat = await svc.register('Cat');
  await svc.api('POST', `/api/v1/contacts/${bob.id}`, { token: ann.token });

  const cases = [
    ['POST', `/api/v1/contacts/${ann.id}`, ann, 400],
    ['POST', '/api/v1/contacts/no-such-user', ann, 404],
    ['POST', `/api/v1/contacts/${bob.id}`, ann, 409],
    ['POST', `/api/v1/contacts/${ann.id}`, bob, 409], // the reverse direction is the same relation
    ['PUT', `/api/v1/contacts/${bob.id}/accept`, ann, 404], // only the addressee accepts
    ['PUT', `/api/v1/contacts/${cat.id}/accept`, bob, 404],
    ['DELETE', `/api/v1/contacts/${cat.id}`, ann, 404],
  ];
  for (const [method, path, who, status] of cases) {
    const res = await svc.api(method, path, { token: who.token });
    assert.equal(res.status, status, `${who.username}: ${method} ${path}`);
    assert.ok(res.text.length > 0);
  }
});

test('removing works on pending and accepted relations from either side', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');

  // Turning down a request.
  await svc.api('POST', `/api/v1/contacts/${bob.id}`, { token: ann.token });
  assert.equal((await svc.api('DELETE', `/api/v1/contacts/${ann.id}`, { token: bob.token })).status, 204);
  assert.deepEqual((await svc.api('GET', '/api/v1/contacts/pending', { token: bob.token })).json, []);

  // A new request is possible afterwards, and an accepted contact can go.
  await svc.api('POST', `/api/v1/contacts/${bob.id}`, { token: ann.token });
  await svc.api('PUT', `/api/v1/contacts/${ann.id}/accept`, { token: bob.token });
  assert.equal((await svc.api('DELETE', `/api/v1/contacts/${bob.id}`, { token: ann.token })).status, 204);
  for (const who of [ann, bob]) {
    assert.deepEqual((await svc.api('GET', '/api/v1/contacts', { token: who.token })).json, []);
  }
});

test('IDs in paths are percent-decoded', async (t) => {
  const svc = await startService(t);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  const escaped = [...bob.id].map((c) => `%${c.charCodeAt(0).toString(16)}`).join('');
  assert.equal((await svc.api('POST', `/api/v1/contacts/${escaped}`, { token: ann.token })).status, 201);
  assert.equal((await svc.api('POST', '/api/v1/contacts/%E0%A4%A', { token: ann.token })).status, 400);
});
