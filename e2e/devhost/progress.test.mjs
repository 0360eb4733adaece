// Upload progress as the recipient and the sender's page see it: the realtime messages of one
// upload are few (the first, at most one per 100 ms, the last), the last one carries every
// byte, and the sender's page still gets its progress events through to 100 %.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import WebSocket from 'ws';
import { startServer } from '../../devservice/server.mjs';
import { BridgeClient, makeTempDir, startDevhost } from './harness.mjs';

async function register(service, name) {
  const response = await fetch(`${service.url}/api/v1/auth/register`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: `${name}@tamrok.test`, password: 'secret-12', username: name }),
  });
  assert.equal(response.status, 201);
  return response.json();
}

describe('upload progress through the devhost with the realtime channel up', () => {
  let service;
  let devhost;
  let client;
  let work;
  before(async () => {
    service = await startServer({ port: 0, test: true });
    devhost = await startDevhost({
      env: { NEXT_PUBLIC_API_URL: service.url, NEXT_PUBLIC_WS_URL: `ws://127.0.0.1:${service.port}/ws` },
    });
    client = await BridgeClient.connect(devhost.bridgeURL());
    work = await makeTempDir('tamrok-progress-e2e-');
  });
  after(async () => {
    client?.close();
    await devhost?.stop();
    await service?.close();
    if (work) await rm(work, { recursive: true, force: true });
  });

  test('few realtime messages, the last complete; the page reaches 100 %', async () => {
    const rita = await register(service, 'rita');
    await register(service, 'sam');
    // The recipient listens on the realtime endpoint directly.
    const messages = [];
    const listener = new WebSocket(`ws://127.0.0.1:${service.port}/ws?token=${rita.access_token}`);
    await new Promise((resolve, reject) => {
      listener.once('open', resolve);
      listener.once('error', reject);
    });
    let sawLast;
    const lastSeen = new Promise((resolve) => (sawLast = resolve));
    const size = 24 * 1024 * 1024; // 768 reads
    listener.on('message', (data) => {
      const message = JSON.parse(data.toString('utf8'));
      if (message.type !== 'relay-upload-progress') return;
      messages.push(message.payload);
      if (message.payload.bytes_read === size) sawLast();
    });

    await client.result('Login', 'sam@tamrok.test', 'secret-12');
    for (;;) {
      const event = await client.nextEvent();
      if (event.event === 'ws-connected') break;
    }
    const file = path.join(work, 'big.bin');
    await writeFile(file, randomBytes(size));
    const t0 = performance.now();
    const transfer = await client.result('SendFile', rita.user_id, file);
    const elapsedMs = performance.now() - t0;
    await lastSeen;
    listener.close();

    // First and last always; in between at most one per 100 ms of the upload.
    assert.ok(messages.length >= 2, `${messages.length} messages`);
    assert.ok(messages.length <= 3 + Math.ceil(elapsedMs / 100), `${messages.length} messages in ${elapsedMs} ms`);
    assert.ok(messages.length < 768 / 4, `${messages.length} messages`);
    assert.equal(messages[0].transfer_id, transfer.id);
    assert.equal(messages.at(-1).bytes_read, size);
    assert.equal(messages.at(-1).progress, 100);
    const reads = messages.map((m) => m.bytes_read);
    assert.deepEqual(reads, [...reads].sort((a, b) => a - b));

    // The page: progress events of this transfer in order, ending at every byte.
    const progress = [];
    for (;;) {
      const event = await client.nextEvent();
      if (event.event !== 'relay-progress' || event.payload.transfer_id !== transfer.id) continue;
      progress.push(event.payload.bytes_read);
      if (event.payload.bytes_read === size) break;
    }
    assert.deepEqual(progress, [...progress].sort((a, b) => a - b));
  });
});
