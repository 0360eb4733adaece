// An upload whose connection the service resets part-way through the body, through a real
// tamrok-devhost: the caller gets a clear error, the service keeps no transfer and no bytes of
// it, and the same process then sends the file whole.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import { control, register, sha256, signedInDevhost, startService, transfersOf, waitForState } from './kit.mjs';

describe('an upload reset mid-body', () => {
  let service;
  let client;
  let recipient;
  let work;

  before(async () => {
    service = await startService();
    const sender = await register(service, 'up-sender');
    recipient = await register(service, 'up-recipient');
    client = await signedInDevhost(service, sender);
    work = await makeTempDir('tamrok-faults-up-');
  });

  after(async () => {
    await client?.stop();
    await service?.stop();
    if (work) await rm(work, { recursive: true, force: true });
  });

  test('fails with the reset in its text, leaves nothing on the service, and the next upload goes through', async (t) => {
    const content = randomBytes(8 << 20);
    const source = path.join(work, 'big.bin');
    await writeFile(source, content);

    for (const resetAfter of [1 << 20, 0]) {
      await control(service, 'faults', { path: '/api/v1/relay/upload/*', reset_after_bytes: resetAfter });
      const answer = await client.bridge.call('SendFile', recipient.user_id, source);
      assert.ok('error' in answer, `reset after ${resetAfter} bytes: must fail`);
      // libcurl names the reset as it met it: while sending, or while waiting for the answer.
      assert.match(answer.error, /^upload failed: (send|recv) failure: connection reset by peer$/);
      t.diagnostic(`reset after ${resetAfter} body bytes: "${answer.error}"`);
      const state = await waitForState(service, 'the service to drop the upload', (s) => s.uploads_in_flight === 0);
      assert.deepEqual(state.transfers, [], 'no transfer kept');
    }
    assert.deepEqual(await transfersOf(service, recipient), []);

    const sent = await client.bridge.result('SendFile', recipient.user_id, source);
    assert.equal(sent.file_size, content.length);
    const [stored] = await transfersOf(service, recipient);
    assert.equal(stored.id, sent.id);
    assert.equal(stored.checksum, sha256(content), 'the service holds the file whole');
  });
});
