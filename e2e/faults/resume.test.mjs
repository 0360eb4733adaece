// Transfers the user stops on purpose, through a real tamrok-devhost against the stand-in
// service: a download paused while its bytes are held part-way goes on from its partial file
// later; a declined transfer's partial file goes; an upload cancelled while its body is still
// being sent stops sending, so the service never gets the rest.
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
  startGate,
  startService,
  waitFor,
} from './kit.mjs';

const SIZE = 8 << 20;

describe('pause, decline and cancel', () => {
  let service;
  let gate;
  let user;
  let peer;
  let work;

  before(async () => {
    service = await startService();
    gate = await startGate(Number(new URL(service.url).port));
    user = await register(service, 'pause-user');
    peer = await register(service, 'pause-peer');
    work = await makeTempDir('tamrok-faults-resume-');
  });

  after(async () => {
    await gate?.stop();
    await service?.stop();
    if (work) await rm(work, { recursive: true, force: true });
  });

  test('a paused download ends with "download paused", keeps its partial file and resumes', { timeout: 120_000 }, async (t) => {
    const content = randomBytes(SIZE);
    const { transfer_id: id } = await sendThroughService(service, peer, user.user_id, content);
    const dest = path.join(work, 'paused.bin');
    const client = await signedInDevhost(service, user, { apiURL: gate.url });
    try {
      gate.holdAfter('down', 1 << 20);
      const running = client.bridge.call('DownloadFile', id, dest);
      await waitFor('the download to be held', () => gate.holding('down'));
      assert.equal(await client.bridge.result('PauseDownload', id), null);
      assert.equal((await running).error, 'download paused');
      gate.release();

      const part = (await listDir(work)).find((name) => name.endsWith('.part'));
      assert.ok(part?.startsWith('.'), 'a hidden partial file');
      const kept = await readFile(path.join(work, part));
      assert.ok(kept.length > 0 && kept.equals(content.subarray(0, kept.length)), 'the first bytes of the file');
      t.diagnostic(`paused with ${kept.length} bytes kept`);

      // The paused call's own events came before its answer; only the resumed call's count here.
      client.bridge.events.items.splice(0);
      const progress = [];
      const watch = (async () => {
        for (;;) {
          const event = await client.bridge.nextEvent();
          if (event.event === 'relay-progress' && event.payload.transfer_id === id) progress.push(event.payload);
          if (event.event === 'relay-complete' && event.payload.transfer_id === id) return;
        }
      })();
      assert.equal(await client.bridge.result('DownloadFile', id, dest), null);
      await watch;
      // The first report of the resumed call already counts what was kept.
      assert.equal(progress[0].bytes_read, kept.length, JSON.stringify(progress[0]));
      assert.equal(progress[0].size, SIZE);
    } finally {
      gate.release();
      await client.stop();
    }
    assert.ok((await readFile(dest)).equals(content), 'the whole file, byte for byte');
    assert.deepEqual(await listDir(work), ['paused.bin']);
  });

  test('declining a transfer removes the partial file a cut left', async () => {
    const content = randomBytes(300_000);
    const { transfer_id: id } = await sendThroughService(service, peer, user.user_id, content);
    const folder = await makeTempDir('tamrok-faults-decline-');
    const client = await signedInDevhost(service, user);
    try {
      await control(service, 'cut-download', { after_bytes: 100_000, transfer_id: id });
      const dest = path.join(folder, 'declined.bin');
      assert.ok('error' in (await client.bridge.call('DownloadFile', id, dest)));
      assert.ok((await listDir(folder)).some((name) => name.endsWith('.part')));
      assert.equal(await client.bridge.result('DeclineTransfer', id), null);
      assert.deepEqual(await listDir(folder), []);
    } finally {
      await client.stop();
      await rm(folder, { recursive: true, force: true });
    }
  });

  test('cancelling an upload under way stops its body: the service never gets the rest', { timeout: 120_000 }, async (t) => {
    const source = path.join(work, 'big-upload.bin');
    await writeFile(source, randomBytes(64 << 20));
    const client = await signedInDevhost(service, user);
    try {
      // The service answers the cancel without touching the upload itself, and reads nothing of
      // the upload for a while: only the client can stop the bytes.
      await control(service, 'faults', { path: '/api/v1/relay/upload/*', method: 'POST', delay_ms: 3000 });
      await control(service, 'faults', { path: '/api/v1/relay/*', method: 'DELETE', status: 204 });
      const before = (await serviceState(service)).transfers.length;
      const sending = client.bridge.call('SendFile', peer.user_id, source);
      let id;
      while (!id) {
        const event = await client.bridge.nextEvent();
        if (event.event === 'relay-progress') id = event.payload.transfer_id;
      }
      assert.equal(await client.bridge.result('CancelTransfer', id), null);
      assert.equal((await sending).error, 'upload cancelled');
      t.diagnostic('SendFile ended with "upload cancelled"');
      // Once the service reads the request, the body has stopped: nothing is stored.
      await waitFor('the service to give up the upload', async () => {
        const state = await serviceState(service);
        return state.uploads_in_flight === 0 && state.transfers.length === before ? state : null;
      });
      await new Promise((resolve) => setTimeout(resolve, 3500));
      const state = await serviceState(service);
      assert.equal(state.transfers.length, before, 'no transfer was stored');
      assert.equal(state.uploads_in_flight, 0);
    } finally {
      await client.stop();
    }
  });
});
