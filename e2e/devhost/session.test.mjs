// The whole account path through tamrok-devhost against the stand-in service: sign-up, profile,
// people search, a contact made with a second user, notifications, the transfer lists, sign-out,
// sign-in, the browser sign-in, and sign-out with the service gone.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startServer } from '../../devservice/server.mjs';
import { BridgeClient, startDevhost } from './harness.mjs';

describe('session through the devhost', () => {
  let service;
  let devhost;
  let bridge;
  let bob; // a second user, made straight at the service

  async function serviceCall(method, path, token, body) {
    const res = await fetch(`${service.url}${path}`, {
      method,
      headers: {
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
        ...(body ? { 'Content-Type': 'application/json' } : {}),
      },
      body: body ? JSON.stringify(body) : undefined,
    });
    const text = await res.text();
    assert.ok(res.ok, `${method} ${path}: ${res.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }

  // Resolves with the error text of a call that must fail.
  async function failure(method, ...args) {
    const answer = await bridge.call(method, ...args);
    assert.ok('error' in answer, `${method} succeeded: ${JSON.stringify(answer.result)}`);
    return answer.error;
  }

  before(async () => {
    service = await startServer({ port: 0, test: true });
    const wsURL = service.url.replace('http://', 'ws://') + '/ws';
    devhost = await startDevhost({ env: { NEXT_PUBLIC_API_URL: service.url, NEXT_PUBLIC_WS_URL: wsURL } });
    bridge = await BridgeClient.connect(devhost.bridgeURL());
    bob = await serviceCall('POST', '/api/v1/auth/register', null, {
      username: 'bob',
      email: 'bob@example.test',
      password: 'bob-password',
    });
  });

  after(async () => {
    bridge?.close();
    await devhost?.stop();
    await service?.close();
  });

  test('signed out, session operations refuse and the public key is served', async () => {
    for (const [method, args] of [
      ['GetCurrentUser', []],
      ['GetContacts', []],
      ['SearchUsers', ['', 1, 5]],
      ['GetNotifications', [1, 50]],
      ['GetTransferHistory', []],
      ['AcceptTransfer', ['t1']],
    ]) {
      assert.equal(await failure(method, ...args), 'not authenticated', method);
    }
    const key = await bridge.result('GetVapidPublicKey');
    assert.equal(typeof key, 'string');
    assert.ok(key.length > 0);
  });

  let ann;
  test('register, then profile and rename', async () => {
    ann = await bridge.result('Register', 'ann', 'ann@example.test', 'ann-password');
    assert.deepEqual(Object.keys(ann), ['user_id', 'username', 'email', 'access_token']);
    assert.equal(ann.username, 'ann');
    assert.equal(ann.email, 'ann@example.test');
    assert.equal(await bridge.result('Greet', 'x'), `Hello x! You are logged in as ${ann.user_id}`);

    const me = await bridge.result('GetCurrentUser');
    assert.equal(me.id, ann.user_id);
    assert.equal(me.username, 'ann');

    assert.equal(await failure('UpdateProfile', 'a'), 'username must be 2-50 characters');
    const renamed = await bridge.result('UpdateProfile', 'Ann Example');
    assert.equal(renamed.username, 'Ann Example');
    assert.equal((await bridge.result('GetCurrentUser')).username, 'Ann Example');
  });

  test('people search, contact request and acceptance', async () => {
    const found = await bridge.result('SearchUsers', 'bob', 1, 5);
    assert.equal(found.total, 1);
    assert.deepEqual(
      found.users.map((u) => [u.id, u.username]),
      [[bob.user_id, 'bob']],
    );

    assert.equal(await bridge.result('SendContactRequest', bob.user_id), null);
    assert.match(await failure('SendContactRequest', bob.user_id), /^API error 409: /);
    assert.deepEqual(await bridge.result('GetContacts'), []);

    await serviceCall('PUT', `/api/v1/contacts/${ann.user_id}/accept`, bob.access_token);
    const contacts = await bridge.result('GetContacts');
    assert.equal(contacts.length, 1);
    assert.equal(contacts[0].user_id, bob.user_id);
    assert.equal(contacts[0].username, 'bob');
    assert.equal(contacts[0].status, 'accepted');
    assert.deepEqual(await bridge.result('GetPendingContacts'), []);
  });

  test('notifications and push subscription', async () => {
    const page = await bridge.result('GetNotifications', 1, 50);
    assert.deepEqual(Object.keys(page), ['notifications', 'unread', 'total']);
    const accepted = page.notifications.find((n) => n.type === 'contact_accepted');
    assert.ok(accepted, JSON.stringify(page));
    assert.ok(page.unread >= 1);

    assert.equal(await bridge.result('MarkNotificationRead', accepted.id), null);
    assert.equal(await bridge.result('MarkAllNotificationsRead'), null);
    assert.equal((await bridge.result('GetNotifications', 0, 0)).unread, 0);

    assert.equal(await bridge.result('SubscribePush', 'https://push.example/e?a=1&b=2', 'p256', 'auth'), null);
    assert.equal(await bridge.result('UnsubscribePush'), null);
  });

  test('transfer lists and decisions', async () => {
    assert.deepEqual(await bridge.result('GetTransferHistory'), []);
    assert.deepEqual(await bridge.result('GetIncomingTransfers'), []);
    assert.match(await failure('AcceptTransfer', 'no-such-transfer'), /^API error 404: /);
    assert.match(await failure('DeclineTransfer', 'no-such-transfer'), /^API error 404: /);
    assert.match(await failure('CancelTransfer', 'no-such-transfer'), /^API error 404: /);
  });

  test('sign-out, then sign-in with the password', async () => {
    assert.equal(await bridge.result('Logout'), null);
    assert.equal(await failure('GetContacts'), 'not authenticated');
    assert.equal(await bridge.result('Greet', 'x'), 'Hello x! You are logged in as ');

    assert.equal(
      await failure('Login', 'ann@example.test', 'wrong'),
      'API error 401: invalid email or password',
    );
    const login = await bridge.result('Login', 'ann@example.test', 'ann-password');
    assert.equal(login.user_id, ann.user_id);
    assert.equal(login.username, 'Ann Example');
    assert.equal(typeof login.refresh_token, 'string');
    assert.equal((await bridge.result('GetContacts')).length, 1);
    assert.equal(await bridge.result('Logout'), null);
  });

  test('browser sign-in: the address goes to the shell, the poll waits for it', async () => {
    const started = await bridge.result('StartGoogleLogin');
    assert.deepEqual(Object.keys(started), ['auth_url', 'state']);
    let opened;
    while (!opened) {
      const event = await bridge.nextEvent();
      if (event.event === 'devhost.openURL') opened = event.payload;
    }
    assert.equal(opened, started.auth_url);

    assert.equal(await failure('PollGoogleLogin', started.state), 'API error 404: sign-in not completed');
    assert.equal(await failure('GetCurrentUser'), 'not authenticated');

    const page = await fetch(`${started.auth_url}&email=${encodeURIComponent('bob@example.test')}`);
    assert.equal(page.status, 200);
    await page.text();

    const result = await bridge.result('PollGoogleLogin', started.state);
    assert.equal(result.user_id, bob.user_id);
    assert.equal(result.username, 'bob');
    assert.equal(result.email, 'bob@example.test');
    assert.ok(result.access_token.length > 0);
    assert.equal((await bridge.result('GetCurrentUser')).id, bob.user_id);
  });

  test('sign-out with the service gone still signs out', async () => {
    await service.close();
    service = undefined;
    assert.equal(await bridge.result('Logout'), null);
    assert.equal(await failure('GetContacts'), 'not authenticated');
    assert.equal(await bridge.result('GetVapidPublicKey'), '');
    assert.match(devhost.stderr, /logout API call failed, clearing local session/);
  });
});
