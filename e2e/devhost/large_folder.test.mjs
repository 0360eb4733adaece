// A folder of 1,000 small files from one devhost to another through the stand-in service: the
// manifest of every file travels as one realtime message, so the recipient is told of one
// folder (not 1,000 loose files), fetches it whole, and the sender's connection stays up.
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { register, signedInDevhost, startService } from '../faults/kit.mjs';
import { makeTempDir } from './harness.mjs';

const FILES = 1000;

async function eventNamed(client, name, accept = () => true) {
  for (;;) {
    const event = await client.nextEvent();
    if (event.event === name && accept(event.payload)) return event;
  }
}

async function countFiles(dir) {
  let n = 0;
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    n += entry.isDirectory() ? await countFiles(path.join(dir, entry.name)) : 1;
  }
  return n;
}

describe('a folder of 1,000 files through the stand-in', () => {
  let service;
  let work;
  let sender;
  let recipient;
  before(async () => {
    service = await startService();
    work = await makeTempDir('tamrok-large-folder-');
  });
  after(async () => {
    await sender?.stop();
    await recipient?.stop();
    await service?.stop();
    if (work) await rm(work, { recursive: true, force: true });
  });

  test('arrives as one folder and comes back whole', { timeout: 180_000 }, async (t) => {
    const sam = await register(service, 'big-sam');
    const rita = await register(service, 'big-rita');
    sender = await signedInDevhost(service, sam);
    recipient = await signedInDevhost(service, rita);

    // Ten sub-folders of a hundred files, with names long enough to make a real manifest.
    const source = path.join(work, 'Archive');
    for (let i = 0; i < FILES; i++) {
      const rel = path.join(`part-${String(i % 10).padStart(2, '0')}`, `document-${String(i).padStart(5, '0')}.txt`);
      await mkdir(path.dirname(path.join(source, rel)), { recursive: true });
      await writeFile(path.join(source, rel), `file ${i}\n`);
    }

    const announced = eventNamed(recipient.bridge, 'folder-transfer', (p) => p?.folderName === 'Archive');
    assert.equal(await sender.bridge.result('SendFolder', source, rita.user_id), null);
    const manifest = (await announced).payload;
    assert.equal(manifest.files.length, FILES);
    assert.equal(manifest.from, sam.user_id);
    t.diagnostic(`manifest: ${Buffer.byteLength(JSON.stringify(manifest))} bytes of JSON`);

    const inbox = path.join(work, 'Inbox');
    const done = eventNamed(recipient.bridge, 'folder-download-done');
    assert.equal(await recipient.bridge.result('DownloadFolder', inbox, manifest.folderName, manifest.files), null);
    assert.deepEqual((await done).payload, { root_dir: inbox, count: FILES });
    assert.equal(await countFiles(path.join(inbox, 'Archive')), FILES);
    const sample = manifest.files[FILES - 1].relativePath;
    assert.equal(
      await readFile(path.join(inbox, 'Archive', sample), 'utf8'),
      await readFile(path.join(source, sample), 'utf8'),
    );

    // The sender's realtime connection was never dropped for the size of what it sent.
    assert.doesNotMatch(sender.devhost.stderr, /ws send channel full|dropping|reconnect/);
  });
});
