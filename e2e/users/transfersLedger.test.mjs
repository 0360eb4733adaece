// The process keeps one list of the user's transfers: what arrived and what was paused outlives a
// sign-out and the next sign-in (a received folder stays one folder, a paused download goes on
// into the same file), and a sender that stops reporting shows as "interrupted" on the recipient
// until its upload goes on. Ann's requests pass one gate (to hold her upload), Bob's another (to
// pace his downloads); Bob's client calls a peer's upload stalled after 2 s.
import assert from 'node:assert/strict';
import { mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import { openScreen, signInThroughPage, signOut, startWorld, toast, waitUntil } from './steps.mjs';
import {
  folderCard,
  makeContacts,
  openSendScreen,
  sha256File,
  startUploadGate,
  writeRandomFile,
} from './transferSteps.mjs';

describe('the ledger of transfers', () => {
  let world;
  let annGate;
  let bobGate;
  let ann;
  let bob;
  let scratch;

  before(async () => {
    world = await startWorld();
    annGate = await startUploadGate(world.service.url);
    bobGate = await startUploadGate(world.service.url);
    ann = await world.addUser('ann', { register: true, apiURL: annGate.url });
    bob = await world.addUser('bob', {
      register: true,
      apiURL: bobGate.url,
      env: { TAMROK_PEER_STALL_SECONDS: '2' },
    });
    await makeContacts(world.service, ann, bob);
    await signInThroughPage(ann);
    await signInThroughPage(bob);
    scratch = await makeTempDir('tamrok-transfers-ledger-');
  });
  after(async () => {
    await world?.stop();
    await annGate?.close();
    await bobGate?.close();
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  /** Bob's entry named `name`, as ListTransfers gives it. */
  async function bobEntry(name) {
    const entries = await bob.client.control.result('ListTransfers');
    return entries.find((e) => e.name === name);
  }

  test('a received folder and a paused download outlive signing out and in', async () => {
    const folderName = 'trip';
    const source = path.join(scratch, folderName);
    await mkdir(path.join(source, 'day1'), { recursive: true });
    await writeFile(path.join(source, 'notes.txt'), 'first day\n');
    await writeFile(path.join(source, 'day1', 'a.txt'), 'aaa');
    await writeFile(path.join(source, 'day1', 'b.txt'), 'bbbb');
    const big = path.join(scratch, 'survey.bin');
    const size = 4 * 1024 * 1024;
    const hash = await writeRandomFile(big, size);

    await openSendScreen(ann, 'bob');
    await ann.client.control.result('devhost.queueDialog', source);
    await ann.page.getByRole('button', { name: 'Select Folder' }).click();
    await folderCard(ann.page, folderName).getByText('Complete', { exact: true }).waitFor();
    await ann.client.control.result('devhost.dropFiles', [big]);
    await toast(ann.page, 'Sent survey.bin to bob').waitFor();

    // Bob fetches the big file slowly and pauses it half way.
    bobGate.slowDownloads(256 * 1024);
    await openScreen(bob.page, 'Incoming');
    const saved = path.join(scratch, 'saved', 'survey.bin');
    await mkdir(path.dirname(saved), { recursive: true });
    await bob.client.control.result('devhost.queueDialog', saved);
    const card = bob.page.getByTestId('incoming-file').filter({ hasText: 'survey.bin' });
    await card.getByRole('button', { name: 'Accept' }).click();
    await waitUntil('the download under way', async () => (await bobEntry('survey.bin'))?.done > 0);
    await card.getByRole('button', { name: 'Pause survey.bin' }).click();
    await waitUntil('the download paused', async () => (await bobEntry('survey.bin'))?.state === 'paused');

    await signOut(bob);
    await signInThroughPage(bob);

    // The same entries came back: the folder whole, with its files inside; the download paused
    // with its destination.
    const folder = await bobEntry(folderName);
    assert.equal(folder?.kind, 'folder');
    assert.equal(folder.state, 'ready');
    assert.deepEqual(folder.files.map((f) => f.name).sort(), ['day1/a.txt', 'day1/b.txt', 'notes.txt']);
    const paused = await bobEntry('survey.bin');
    assert.equal(paused?.state, 'paused');
    assert.equal(paused.path, saved);
    assert.ok(paused.done > 0 && paused.done < size, `${paused.done} bytes kept`);

    // The page shows the folder as one card.
    await openScreen(bob.page, 'Incoming');
    await folderCard(bob.page, folderName).waitFor();

    // Resumed with no dialog: the same bytes, in the same place.
    bobGate.slowDownloads(Infinity);
    await bob.client.control.result('ResumeDownload', paused.id);
    assert.equal(await sha256File(saved), hash);
    await waitUntil('the download done', async () => (await bobEntry('survey.bin'))?.state === 'done');

    assert.deepEqual(ann.errors, []);
    assert.deepEqual(bob.errors, []);
  });

  test('a sender that stops reporting is "interrupted" until its upload goes on', async () => {
    const name = 'stalled.bin';
    const file = path.join(scratch, name);
    const hash = await writeRandomFile(file, 3 * 1024 * 1024);
    annGate.trickle(256 * 1024);
    await openSendScreen(ann, 'bob');
    await ann.client.control.result('devhost.dropFiles', [file]);
    await waitUntil('bob sees the upload', async () => (await bobEntry(name))?.state === 'peer-uploading');

    annGate.hold();
    await waitUntil('the upload interrupted', async () => (await bobEntry(name))?.state === 'interrupted');

    annGate.open();
    await toast(ann.page, `Sent ${name} to bob`).waitFor();
    await waitUntil('the file ready for bob', async () => (await bobEntry(name))?.state === 'ready');
    const ready = await bobEntry(name);
    assert.equal(ready.size, 3 * 1024 * 1024);
    assert.equal(ready.peer_id, ann.account.user_id);

    const saved = path.join(scratch, 'saved', name);
    await bob.client.control.result('AcceptTransfer', ready.id);
    await bob.client.control.result('DownloadFile', ready.id, saved);
    assert.equal(await sha256File(saved), hash);

    assert.deepEqual(ann.errors, []);
    assert.deepEqual(bob.errors, []);
  });
});
