// Redirects through a real tamrok-devhost: a loop to the same address ends in a clear error
// after ten redirects, with exactly eleven requests made; a redirect to another host does not
// carry the access token there.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { control, register, signedInDevhost, startRecorder, startService } from './kit.mjs';

describe('redirects', () => {
  let service;
  let client;
  let user;
  let recorder;

  before(async () => {
    service = await startService();
    user = await register(service, 'redirected');
    client = await signedInDevhost(service, user);
    recorder = await startRecorder({ status: 404, body: 'nothing here' });
  });

  after(async () => {
    await client?.stop();
    await recorder?.stop();
    await service?.stop();
  });

  test('a loop to the same address stops after ten redirects', async () => {
    const cases = [
      { label: 'GET, 302', method: 'GET', path: '/api/v1/users/me', status: 302, call: ['GetCurrentUser'] },
      // A POST whose body is in memory is sent again on a 307.
      { label: 'POST, 307', method: 'POST', path: '/api/v1/auth/login', status: 307, call: ['Login', user.email, user.password] },
    ];
    for (const c of cases) {
      // Exactly the first request and ten redirects are answered with the loop: fewer requests
      // would leave one redirect for the call after, more would reach the real answer.
      await control(service, 'faults', {
        path: c.path,
        method: c.method,
        count: 11,
        status: c.status,
        headers: { Location: c.path },
      });
      const answer = await client.bridge.call(...c.call);
      assert.equal(answer.error, 'request failed: stopped after 10 redirects', c.label);
      const again = await client.bridge.call(...c.call);
      assert.ok(!('error' in again), `${c.label}: the next call is answered normally: ${again.error}`);
      assert.equal(again.result.email, user.email);
    }
  });

  test('a redirect to another host does not carry the token there', async (t) => {
    const cases = [
      { label: 'GET, 302', method: 'GET', path: '/api/v1/users/me', status: 302, call: ['GetCurrentUser'] },
      { label: 'POST, 307', method: 'POST', path: '/api/v1/auth/login', status: 307, call: ['Login', user.email, user.password] },
    ];
    for (const c of cases) {
      recorder.requests.length = 0;
      await control(service, 'faults', {
        path: c.path,
        method: c.method,
        status: c.status,
        headers: { Location: `http://localhost:${recorder.port}/landing` },
      });
      const answer = await client.bridge.call(...c.call);
      assert.equal(answer.error, 'API error 404: nothing here', `${c.label}: the other host's answer`);
      assert.equal(recorder.requests.length, 1, c.label);
      const [seen] = recorder.requests;
      assert.equal(seen.url, '/landing');
      assert.equal(seen.method, c.method);
      assert.equal(seen.headers.authorization, undefined, `${c.label}: no token at the other host`);
      assert.ok(!JSON.stringify(seen.headers).includes(user.access_token), `${c.label}: the token nowhere in the headers`);
      if (seen.body) t.diagnostic(`${c.label}: the body went along to the other host (${seen.body.length} bytes)`);
    }

    // Hosts are compared without their ports: another port on the same address counts as the
    // same host and gets the token. Recorded, not asserted (see RELIABILITY.md, Faults).
    recorder.requests.length = 0;
    await control(service, 'faults', {
      path: '/api/v1/users/me',
      status: 302,
      headers: { Location: `http://127.0.0.1:${recorder.port}/landing` },
    });
    await client.bridge.call('GetCurrentUser');
    t.diagnostic(
      `redirect to 127.0.0.1 on another port: Authorization ${recorder.requests[0]?.headers.authorization ? 'sent' : 'not sent'}`,
    );
  });
});
