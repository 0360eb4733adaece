// What a person sees when a transfer does not go through, and how it is put right: a send whose
// file is gone keeps its card with the text and "Retry"; a download cut by the stand-in keeps
// its card with "Resume", which finishes it with the same bytes; a folder one of whose files the
// sender cancelled is fetched without it, and the missing file is named. Along the way: the
// incoming screen lists a folder's files once, and every card and row names the other person.
import assert from 'node:assert/strict';
import { mkdir, rm, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import { openScreen, toast, waitUntil } from './steps.mjs';
import {
  fileTree,
  folderCard,
  openSendScreen,
  sha256File,
  startAnnAndBob,
  transferCard,
  waitForState,
  writeRandomFile,
} from './transferSteps.mjs';

/** The transfer ID the sender's client gave `filename`, from its own progress events. */
async function transferIdOf(user, filename) {
  const found = await waitUntil(`a progress event for ${filename}`, () =>
    user.events.seen.find((e) => e.event === 'relay-progress' && e.payload?.filename === filename),
  );
  return found.payload.transfer_id;
}

describe('failures shown and put right', () => {
  let world;
  let gate;
  let ann;
  let bob;
  let scratch;

  before(async () => {
    ({ world, gate, ann, bob } = await startAnnAndBob({ gated: true }));
    scratch = await makeTempDir('tamrok-transfers-recover-');
  });
  afterEach(() => gate?.open());
  after(async () => {
    await world?.stop();
    await gate?.close();
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  test('a send whose file is gone keeps its card with the text; "Retry" sends it once it is back', async () => {
    const name = 'budget-2027.xlsx';
    const file = path.join(scratch, name);
    await writeRandomFile(file, 64_000);
    await rm(file); // removed before the client reads it
    await openSendScreen(ann, 'bob');
    await ann.client.control.result('devhost.dropFiles', [file]);

    const card = transferCard(ann.page, name);
    await card.getByText('Failed', { exact: true }).waitFor();
    const text = await card.getByTestId('transfer-error').textContent();
    assert.match(text, /no such file|not found|failed to open/i);
    await card.getByRole('button', { name: `Dismiss ${name}` }).waitFor();

    // Back in place: the same file goes to the same person.
    await writeRandomFile(file, 64_000);
    await card.getByRole('button', { name: `Retry ${name}` }).click();
    await toast(ann.page, `Sent ${name} to bob`).waitFor();
    await card.waitFor({ state: 'detached' });
    await waitForState(world.service, 'the file stored', (s) => s.transfers.some((t) => t.stored));

    // The recipient sees it from ann, by name; both histories name the other person.
    await openScreen(bob.page, 'Incoming');
    const incoming = bob.page.getByTestId('incoming-file').filter({ hasText: name });
    await incoming.getByTestId('incoming-sender').getByText('ann', { exact: true }).waitFor();
    await openScreen(ann.page, 'History');
    await ann.page.getByTestId('history-row').filter({ hasText: name }).getByText('to bob').waitFor();
    await openScreen(bob.page, 'History');
    await bob.page.getByTestId('history-row').filter({ hasText: name }).getByText('from ann').waitFor();
  });

  test('a download cut by the stand-in keeps its card; "Resume" finishes it with the same bytes', async () => {
    const name = 'field-recording.wav';
    const size = 3 * 1024 * 1024;
    const file = path.join(scratch, name);
    const hash = await writeRandomFile(file, size);
    await openSendScreen(ann, 'bob');
    await ann.client.control.result('devhost.dropFiles', [file]);
    const id = await transferIdOf(ann, name);
    await toast(ann.page, `Sent ${name} to bob`).waitFor();

    await world.service.api('POST', '/__test/cut-download', { body: { transfer_id: id, after_bytes: 1024 * 1024 } });
    await openScreen(bob.page, 'Incoming');
    const card = bob.page.getByTestId('incoming-file').filter({ hasText: name });
    const saved = path.join(scratch, 'saved', name);
    await mkdir(path.dirname(saved), { recursive: true });
    await bob.client.control.result('devhost.queueDialog', saved);
    await card.getByRole('button', { name: 'Accept' }).click();

    await card.getByTestId('download-error').waitFor();
    const resume = card.getByRole('button', { name: `Resume ${name}` });
    await resume.waitFor();
    assert.equal((await stat(saved).catch(() => null))?.size === size, false, 'the cut download saved the whole file');

    // No dialog the second time: the same place.
    await resume.click();
    await card.waitFor({ state: 'detached' });
    assert.equal(await sha256File(saved), hash);
    await waitForState(world.service, 'the transfer completed', (s) =>
      s.transfers.some((t) => t.id === id && t.status === 'completed'),
    );
  });

  test('the incoming screen lists a folder\'s files once, on its card, from its sender', async () => {
    const folderName = 'Site Photos';
    const source = path.join(scratch, folderName);
    await writeRandomFile(path.join(source, 'north.jpg'), 40_000);
    await writeRandomFile(path.join(source, 'south.jpg'), 50_000);
    await openSendScreen(ann, 'bob');
    await ann.client.control.result('devhost.queueDialog', source);
    await ann.page.getByRole('button', { name: 'Select Folder' }).click();
    await toast(ann.page, `Sent ${folderName} to bob`).waitFor();

    await openScreen(bob.page, 'Incoming');
    const card = folderCard(bob.page, folderName);
    await card.getByText('from ann').waitFor();
    await card.getByText('0/2 files', { exact: true }).waitFor();
    // The upload is through and nothing was downloaded yet: 0 %, no upload line left.
    await card.getByText('0%', { exact: true }).waitFor();
    await waitUntil('the upload line gone', async () => (await card.getByTestId('folder-upload').count()) === 0);
    // The folder's files are in the service's incoming list, but shown only on the card.
    await bob.page.getByTestId('incoming-file').first().waitFor();
    for (const file of ['north.jpg', 'south.jpg']) {
      assert.equal(await bob.page.getByTestId('incoming-file').filter({ hasText: file }).count(), 0);
    }

    const target = path.join(scratch, 'got-photos');
    await mkdir(target);
    await bob.client.control.result('devhost.queueDialog', target);
    await bob.page.getByRole('button', { name: `Download All ${folderName}` }).click();
    await card.getByText('Complete', { exact: true }).waitFor();
    assert.deepEqual(await fileTree(path.join(target, folderName)), await fileTree(source));
    assert.equal(await bob.page.getByRole('button', { name: /Download All|Resume/ }).count(), 0);
  });

  test('a folder whose sender cancelled one file: "Download All" saves the rest and names it', async () => {
    const folderName = 'Survey 12';
    const source = path.join(scratch, folderName);
    await mkdir(source);
    await writeFile(path.join(source, 'a-notes.txt'), 'notes\n');
    await writeRandomFile(path.join(source, 'b-scan.bin'), 5 * 1024 * 1024);
    await writeFile(path.join(source, 'c-summary.txt'), 'summary\n');
    await openSendScreen(ann, 'bob');
    const before = ann.events.seen.length;

    gate.trickle(64 * 1024);
    await ann.client.control.result('devhost.dropFiles', [source]);
    const manifest = await ann.events.next('folder-transfer', before);
    const ids = Object.fromEntries(manifest.files.map((f) => [f.relativePath, f.transferId]));
    await waitForState(world.service, 'the second file arriving', (s) =>
      s.transfers.some((t) => t.id === ids['a-notes.txt'] && t.stored) && s.uploads_in_flight === 1,
    );
    // The sender cancels that one file (the way a client cancels one transfer).
    await ann.client.control.result('CancelTransfer', ids['b-scan.bin']);
    gate.open();
    await waitForState(world.service, 'the last file stored', (s) =>
      s.transfers.some((t) => t.id === ids['c-summary.txt'] && t.stored),
    );

    await openScreen(bob.page, 'Incoming');
    const card = folderCard(bob.page, folderName);
    await card.getByRole('button', { name: `Show files of ${folderName}` }).click();
    await card.locator('li').filter({ hasText: 'b-scan.bin' }).getByText('Cancelled').waitFor();
    const target = path.join(scratch, 'got-survey');
    await mkdir(target);
    await bob.client.control.result('devhost.queueDialog', target);
    await bob.page.getByRole('button', { name: `Download All ${folderName}` }).click();
    await toast(bob.page, `Not downloaded from ${folderName}: b-scan.bin (cancelled)`).waitFor();
    await card.getByText('2/3 files, 1 cancelled', { exact: true }).waitFor();
    assert.deepEqual(Object.keys(await fileTree(path.join(target, folderName))), ['a-notes.txt', 'c-summary.txt']);

    assert.deepEqual(ann.errors, []);
    assert.deepEqual(bob.errors, []);
  });
});
