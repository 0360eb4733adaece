// Downloads that go wrong on the wire, through a real tamrok-devhost against the stand-in
// service: a body cut short, a declared length longer than the body, and one shorter. Each
// failure must reach the caller as a clear error and leave an existing file at the destination
// as it was, with only the hidden partial file beside it; the next download goes on from that
// partial file and asks only for the rest (or, from a service without ranges, for everything).
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import {
  control,
  listDir,
  register,
  sendThroughService,
  serviceState,
  signedInDevhost,
  startService,
} from './kit.mjs';

const SIZE = 300_000; // several 32 KiB writes, so a cut lands after some were made

describe('downloads cut short or with a wrong length', () => {
  let service;
  let client;
  let sender;
  let work;
  let transferId;
  const content = randomBytes(SIZE);
  const previous = Buffer.from('the file that was here before\n');

  before(async () => {
    service = await startService();
    sender = await register(service, 'dl-sender');
    const recipient = await register(service, 'dl-recipient');
    client = await signedInDevhost(service, recipient);
    work = await makeTempDir('tamrok-faults-dl-');
    ({ transfer_id: transferId } = await sendThroughService(service, sender, recipient.user_id, content));
  });

  after(async () => {
    await client?.stop();
    await service?.stop();
    if (work) await rm(work, { recursive: true, force: true });
  });

  const transferStatus = async () => (await serviceState(service)).transfers.find((t) => t.id === transferId).status;

  test('a failed download keeps the file that was there and its partial file, and each retry goes on from it', async (t) => {
    const dest = path.join(work, 'report.bin');
    await writeFile(dest, previous);
    // Each case is one call after the one before; the partial file grows by what got through.
    const cases = [
      { label: 'cut after 100,000 bytes', cut: { after_bytes: 100_000 }, kept: 100_000 },
      { label: 'cut before the first byte', cut: { after_bytes: 0 }, kept: 100_000 },
      { label: 'declares more and stops after 50,000 bytes', cut: { declared_length: SIZE * 2, after_bytes: 50_000 }, kept: 150_000 },
    ];
    for (const c of cases) {
      await control(service, 'cut-download', { ...c.cut, transfer_id: transferId });
      const answer = await client.bridge.call('DownloadFile', transferId, dest);
      assert.ok('error' in answer, `${c.label}: must fail`);
      assert.match(answer.error, /^failed to save file: .*\bbytes remaining/, c.label);
      t.diagnostic(`${c.label}: "${answer.error}"`);
      assert.ok((await readFile(dest)).equals(previous), `${c.label}: the existing file is untouched`);
      const beside = (await listDir(work)).filter((name) => name !== 'report.bin');
      const part = beside.find((name) => name.endsWith('.part'));
      assert.ok(part?.startsWith('.'), `${c.label}: a hidden partial file: ${beside}`);
      assert.ok((await readFile(path.join(work, part))).equals(content.subarray(0, c.kept)), `${c.label}: it holds ${c.kept} bytes`);
      assert.equal(await transferStatus(), 'pending', `${c.label}: the service did not count it as delivered`);
    }

    const servedBefore = (await serviceState(service)).download_bytes_served;
    assert.equal(await client.bridge.result('DownloadFile', transferId, dest), null);
    assert.ok((await readFile(dest)).equals(content), 'the retry brings the whole file');
    assert.equal((await serviceState(service)).download_bytes_served - servedBefore, SIZE - 150_000, 'only the rest was fetched');
    assert.deepEqual(await listDir(work), ['report.bin']);
    assert.equal(await transferStatus(), 'completed');
  });

  test('a service that ignores ranges still gives the right file', async () => {
    const dest = path.join(work, 'plain.bin');
    await control(service, 'cut-download', { after_bytes: 120_000, transfer_id: transferId });
    assert.ok('error' in (await client.bridge.call('DownloadFile', transferId, dest)));
    await control(service, 'ranges', { enabled: false });
    try {
      const servedBefore = (await serviceState(service)).download_bytes_served;
      assert.equal(await client.bridge.result('DownloadFile', transferId, dest), null);
      assert.equal((await serviceState(service)).download_bytes_served - servedBefore, SIZE, 'the whole file again');
    } finally {
      await control(service, 'ranges', { enabled: true });
    }
    assert.ok((await readFile(dest)).equals(content));
    assert.deepEqual(await listDir(work), ['plain.bin', 'report.bin']);
  });

  test('a declared length shorter than the body cannot be told from a whole file', async (t) => {
    // HTTP ends the body where its length says; the bytes after it are not part of the reply,
    // and DownloadFile knows no other size to compare with. What it saved and reports is the
    // declared part only: the page can tell only by comparing the reported size with the size
    // in the transfer's record.
    const dest = path.join(work, 'short.bin');
    await control(service, 'cut-download', { declared_length: SIZE - 1000, transfer_id: transferId });
    const done = nextComplete(client.bridge, dest);
    assert.equal(await client.bridge.result('DownloadFile', transferId, dest), null);
    assert.ok((await readFile(dest)).equals(content.subarray(0, SIZE - 1000)));
    assert.equal((await done).payload.size, SIZE - 1000, 'relay-complete reports the size saved');
    t.diagnostic(`declared ${SIZE - 1000} of ${SIZE} bytes: saved ${SIZE - 1000}, reported as complete`);

    // The surplus bytes can still be waiting on the connection when it goes back to the pool;
    // the next request on it then reads them as its answer and fails. The failure is clear and
    // the connection is closed with it, so the call after that works.
    const next = await client.bridge.call('DownloadFile', transferId, dest);
    if ('error' in next) {
      assert.equal(next.error, 'download request failed: request failed: received http/0.9 when not allowed');
      assert.ok((await readFile(dest)).equals(content.subarray(0, SIZE - 1000)), 'the saved part is untouched');
      assert.equal(await client.bridge.result('DownloadFile', transferId, dest), null);
    }
    t.diagnostic(`the download after it: ${'error' in next ? `"${next.error}", then the retry worked` : 'worked'}`);
    assert.ok((await readFile(dest)).equals(content));
    assert.deepEqual(await listDir(work), ['plain.bin', 'report.bin', 'short.bin']);
  });
});

// The next relay-complete event of a download to `dest`.
async function nextComplete(bridge, dest) {
  for (;;) {
    const event = await bridge.nextEvent();
    if (event.event === 'relay-complete' && event.payload.save_path === dest) return event;
  }
}
