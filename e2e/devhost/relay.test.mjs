// One folder sent and fetched back through tamrok-devhost against the stand-in service: the
// sender's manifest and events, the recipient's DownloadFolder, and the bytes on both ends.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startServer } from '../../devservice/server.mjs';
import { BridgeClient, makeTempDir, startDevhost } from './harness.mjs';

// Events of one call, collected until (and including) the one named `last`.
async function eventsUntil(client, last) {
  const seen = [];
  for (;;) {
    const event = await client.nextEvent();
    seen.push(event);
    if (event.event === last) return seen;
  }
}

async function listTree(dir, prefix = '') {
  const out = [];
  for (const entry of (await readdir(dir, { withFileTypes: true })).sort((a, b) =>
    Buffer.compare(Buffer.from(a.name), Buffer.from(b.name)),
  )) {
    const rel = prefix + entry.name;
    if (entry.isDirectory()) out.push(...(await listTree(path.join(dir, entry.name), rel + '/')));
    else out.push(rel);
  }
  return out;
}

describe('relay transfers through the devhost', () => {
  let service;
  let devhost;
  let client;
  let work;
  before(async () => {
    service = await startServer({ port: 0, test: true });
    devhost = await startDevhost({
      env: {
        NEXT_PUBLIC_API_URL: service.url,
        NEXT_PUBLIC_WS_URL: `ws://127.0.0.1:${service.port}/ws`,
      },
    });
    client = await BridgeClient.connect(devhost.bridgeURL());
    work = await makeTempDir('tamrok-relay-e2e-');
  });
  after(async () => {
    client?.close();
    await devhost?.stop();
    await service?.close();
    if (work) await rm(work, { recursive: true, force: true });
  });

  test('a folder goes up file by file and comes back byte for byte', async (t) => {
    // The sign-in operations are bound by the session work; until then there is no way in.
    const probe = await client.call('Login', 'nobody@tamrok.test', 'wrong-password');
    if ('error' in probe && probe.error === 'unknown method: Login') {
      t.skip('waits for the sign-in operations (Register, Login) to be bound');
      return;
    }

    // The recipient exists on the service; the devhost signs in as the sender.
    const response = await fetch(`${service.url}/api/v1/auth/register`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: 'rita@tamrok.test', password: 'secret-2', username: 'Rita' }),
    });
    assert.equal(response.status, 201);
    const recipient = await response.json();
    const sender = await client.result('Register', 'Sam', 'sam@tamrok.test', 'secret-1');

    const source = path.join(work, 'Holiday');
    const files = {
      'A.txt': Buffer.from('capital first\n'),
      'a/c.bin': randomBytes(100_000),
      'a/deeper/empty.txt': Buffer.alloc(0),
      'b.txt': Buffer.from('bee\n'),
      '.hidden': Buffer.from('hidden files go too'),
    };
    for (const [rel, bytes] of Object.entries(files)) {
      await mkdir(path.dirname(path.join(source, rel)), { recursive: true });
      await writeFile(path.join(source, rel), bytes);
    }
    await mkdir(path.join(source, 'empty-folder'));

    assert.equal(await client.result('SendFolder', source, recipient.user_id), null);
    const sent = await eventsUntil(client, 'folder-send-done');
    const manifest = sent[0];
    assert.equal(manifest.event, 'folder-transfer');
    assert.equal(manifest.payload.folderName, 'Holiday');
    assert.equal(manifest.payload.from, sender.user_id);
    assert.deepEqual(
      manifest.payload.files.map((f) => [f.relativePath, f.fileSize]),
      ['.hidden', 'A.txt', 'a/c.bin', 'a/deeper/empty.txt', 'b.txt'].map((rel) => [rel, files[rel].length]),
    );
    const outcomes = sent.filter((e) => e.event.startsWith('folder-file-'));
    assert.deepEqual(
      outcomes.map((e) => [e.event, e.payload.transfer_id]),
      manifest.payload.files.map((f) => ['folder-file-complete', f.transferId]),
    );
    const progress = sent.filter((e) => e.event === 'relay-progress');
    // 100,000 bytes are four reads of at most 32 KiB; the empty file makes none.
    assert.equal(progress.filter((e) => e.payload.filename === 'a/c.bin').length, 4);
    assert.equal(progress.at(-1).payload.progress, 100);
    assert.deepEqual(sent.at(-1).payload, { folder_id: manifest.payload.folderId });

    // The recipient fetches the folder with the manifest as the page received it.
    await client.result('Login', 'rita@tamrok.test', 'secret-2');
    const inbox = path.join(work, 'Inbox');
    const { folderName, files: list } = manifest.payload;
    assert.equal(await client.result('DownloadFolder', inbox, folderName, list), null);
    const fetched = await eventsUntil(client, 'folder-download-done');
    assert.deepEqual(
      fetched.filter((e) => e.event === 'folder-file-complete').map((e) => e.payload),
      list.map((f) => ({
        transfer_id: f.transferId,
        save_path: path.join(inbox, 'Holiday', f.relativePath),
        size: f.fileSize,
      })),
    );
    assert.deepEqual(fetched.at(-1).payload, { root_dir: inbox, count: list.length });

    assert.deepEqual(await listTree(path.join(inbox, 'Holiday')), Object.keys(files).sort());
    for (const [rel, bytes] of Object.entries(files)) {
      assert.ok(bytes.equals(await readFile(path.join(inbox, 'Holiday', rel))), rel);
    }
  });
});
