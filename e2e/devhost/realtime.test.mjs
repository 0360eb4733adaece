// The realtime channel through tamrok-devhost against the stand-in service: sign-up connects it,
// frames the service pushes become page events in order, and a dropped connection comes back.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startServer } from '../../devservice/server.mjs';
import { BridgeClient, startDevhost } from './harness.mjs';

describe('realtime events through the devhost', () => {
  let service;
  let devhost;
  let bridge;
  let ann;

  async function control(path, body) {
    const res = await fetch(`${service.url}/__test/${path}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body ?? {}),
    });
    assert.ok(res.ok, `${path}: ${res.status}`);
    return res.status === 204 ? null : res.json();
  }

  // The next event with one of `names`, skipping others.
  async function nextOf(...names) {
    for (;;) {
      const event = await bridge.nextEvent();
      if (names.includes(event.event)) return event;
    }
  }

  before(async () => {
    service = await startServer({ port: 0, test: true });
    const wsURL = service.url.replace('http://', 'ws://') + '/ws';
    devhost = await startDevhost({ env: { NEXT_PUBLIC_API_URL: service.url, NEXT_PUBLIC_WS_URL: wsURL } });
    bridge = await BridgeClient.connect(devhost.bridgeURL());
    ann = await bridge.result('Register', 'ann', 'ann@example.test', 'ann-password');
  });

  after(async () => {
    bridge?.close();
    await devhost?.stop();
    await service?.close();
  });

  test('sign-up connects the realtime channel', async () => {
    const event = await nextOf('ws-connected');
    assert.equal('payload' in event, false);
  });

  test('pushed frames become their page events, each followed by ws-message', async () => {
    const frames = [
      { type: 'relay-ready', from: 'u2', payload: { transfer_id: 't1', filename: 'a.txt', size: 3 } },
      { type: 'contact-request', from: 'u2', payload: { user_id: 'u2', username: 'bob' } },
      { type: 'folder-transfer', from: 'u2', payload: { folderId: 'f', folderName: 'P', files: [], from: 'x' } },
      { type: 'offline-delivery-ready', from: '', payload: { count: 2 } },
      { type: 'something-else', from: 'u2' },
    ];
    for (const message of frames) await control('send', { user_id: ann.user_id, message });
    await control('send', { user_id: ann.user_id, frame: 'not json' });
    await control('send', { user_id: ann.user_id, message: { type: 'relay-ready', from: 'u3', payload: 'last' } });

    const seen = [];
    for (;;) {
      const event = await nextOf('relay-ready', 'contact-request', 'folder-transfer', 'offline-delivery-ready', 'ws-message');
      seen.push(event);
      if (event.event === 'ws-message' && event.payload.from === 'u3') break;
    }
    assert.deepEqual(
      seen.map((e) => e.event),
      [
        'relay-ready', 'ws-message',
        'contact-request', 'ws-message',
        'folder-transfer', 'ws-message',
        'offline-delivery-ready', 'ws-message',
        'ws-message',
        'ws-message', // the string payload fits no object row
      ],
    );
    assert.deepEqual(seen[0].payload, { transfer_id: 't1', filename: 'a.txt', size: 3 });
    assert.deepEqual(seen[2].payload, { user_id: 'u2', username: 'bob' });
    assert.deepEqual(seen[4].payload, { folderId: 'f', folderName: 'P', files: [], from: 'u2' });
    assert.equal('payload' in seen[6], false);
    assert.deepEqual(seen[8].payload, { type: 'something-else', from: 'u2' });
  });

  test('a dropped connection reconnects and events resume', async () => {
    await control('drop-connections', { user_id: ann.user_id });
    await nextOf('ws-disconnected');
    await nextOf('ws-connected');
    await control('send', { user_id: ann.user_id, message: { type: 'contact-accepted', from: 'u4' } });
    const event = await nextOf('contact-accepted');
    assert.equal(event.payload, null);
  });

  test('sign-out stops the channel with one ws-disconnected', async () => {
    await bridge.result('Logout');
    await nextOf('ws-disconnected');
    // The service notices the closed socket on its own time: wait for it rather than sleep.
    const deadline = Date.now() + 20000;
    let open;
    do {
      const state = await (await fetch(`${service.url}/__test/state`)).json();
      open = state.connections[ann.user_id] ?? 0;
      if (open) await new Promise((r) => setTimeout(r, 50));
    } while (open && Date.now() < deadline);
    assert.equal(open, 0);
  });
});
