// A folder whose file name is not valid UTF-8 (bytes a Linux file system allows), sent through a
// real tamrok-devhost to a recipient signed in on a second one: the manifest still reaches the
// recipient over the realtime channel, with U+FFFD in place of the invalid byte, and every
// file is uploaded.
import assert from 'node:assert/strict';
import { mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import { register, signedInDevhost, startService, transfersOf } from './kit.mjs';

describe('file names that are not UTF-8', () => {
  let service;
  let work;

  before(async () => {
    service = await startService();
    work = await makeTempDir('tamrok-faults-names-');
  });

  after(async () => {
    await service?.stop();
    if (work) await rm(work, { recursive: true, force: true });
  });

  test('the manifest reaches the recipient with U+FFFD for the invalid bytes', { timeout: 120_000 }, async (t) => {
    const sender = await register(service, 'latin-sender');
    const recipient = await register(service, 'latin-recipient');
    const folder = path.join(work, 'Mixed');
    await mkdir(folder);
    // "café.txt" written in Latin-1: the é is the single byte 0xE9.
    await writeFile(Buffer.concat([Buffer.from(`${folder}/caf`), Buffer.from([0xe9]), Buffer.from('.txt')]), 'latin');
    await writeFile(path.join(folder, 'plain.txt'), 'plain');

    const from = await signedInDevhost(service, sender);
    const to = await signedInDevhost(service, recipient);
    try {
      assert.equal(await from.bridge.result('SendFolder', folder, recipient.user_id), null);
      let manifest;
      while (!manifest) {
        const event = await to.bridge.nextEvent();
        if (event.event === 'folder-transfer') manifest = event.payload;
      }
      assert.deepEqual(
        manifest.files.map((f) => f.relativePath),
        ['caf\ufffd.txt', 'plain.txt'],
      );
      t.diagnostic(`the recipient's manifest: ${JSON.stringify(manifest.files.map((f) => f.relativePath))}`);
      const stored = await transfersOf(service, recipient);
      assert.equal(stored.length, 2, 'both files were uploaded');
    } finally {
      await from.stop();
      await to.stop();
    }
  });
});
