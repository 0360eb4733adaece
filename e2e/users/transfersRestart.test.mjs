// What a recipient started stays theirs across a pause and across the end of the client: a folder
// download paused between two files stays paused (no further file starts) and "Resume" brings the
// rest; a download paused, and one running when the process ends (paused by the end), go on
// after a restart of the client into the same files, with no dialog, and give the sender's bytes. Bob's requests pass a
// gate that paces his downloads; his client keeps its data in a folder of the test's own, so the
// client started again finds what the first one left.
import assert from 'node:assert/strict';
import { access, mkdir, rm } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import { startClient } from '../page/screensHarness.mjs';
import { openScreen, signInThroughPage, startWorld, waitUntil } from './steps.mjs';
import { fileTree, makeContacts, sha256File, startUploadGate, writeRandomFile } from './transferSteps.mjs';

const exists = (file) =>
  access(file).then(
    () => true,
    () => false,
  );

describe('transfers across a pause and a restart', () => {
  let world;
  let bobGate;
  let ann;
  let bob;
  let bobAgain;
  let scratch;
  let bobEnv;

  before(async () => {
    scratch = await makeTempDir('tamrok-transfers-restart-');
    world = await startWorld();
    bobGate = await startUploadGate(world.service.url);
    ann = await world.addUser('ann', { register: true });
    bobEnv = { XDG_DATA_HOME: path.join(scratch, 'bob-data') };
    bob = await world.addUser('bob', { register: true, apiURL: bobGate.url, env: bobEnv });
    await makeContacts(world.service, ann, bob);
    await signInThroughPage(ann);
    await signInThroughPage(bob);
  });
  after(async () => {
    await bobAgain?.stop().catch(() => undefined);
    await world?.stop();
    await bobGate?.close();
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  /** The entry named `name` in the ledger of `client`. */
  async function entryOf(client, name) {
    const entries = await client.control.result('ListTransfers');
    return entries.find((e) => e.name === name);
  }

  test('a folder download paused between files stays paused; "Resume" brings the rest', async () => {
    const folderName = 'scans';
    const source = path.join(scratch, folderName);
    const count = 6;
    for (let i = 1; i <= count; i++) await writeRandomFile(path.join(source, `page${i}.bin`), 512 * 1024);
    await ann.client.control.result('SendFolder', source, bob.account.user_id);
    await waitUntil('the folder ready for bob', async () => {
      const folder = await entryOf(bob.client, folderName);
      return folder?.state === 'ready' && folder.files.length === count;
    });

    // About a second a file: the pause lands while some are done and others still to come.
    bobGate.slowDownloads(512 * 1024);
    await openScreen(bob.page, 'Incoming');
    const root = path.join(scratch, 'received');
    await mkdir(root, { recursive: true });
    await bob.client.control.result('devhost.queueDialog', root);
    await bob.page.getByRole('button', { name: `Download All ${folderName}` }).click();
    await waitUntil('a first file done', async () => {
      const folder = await entryOf(bob.client, folderName);
      return folder.files.some((f) => f.state === 'done');
    });
    await bob.page.getByRole('button', { name: `Pause ${folderName}` }).click();
    await waitUntil('the folder paused', async () => (await entryOf(bob.client, folderName)).state === 'paused');

    const atPause = await entryOf(bob.client, folderName);
    const doneAtPause = atPause.files.filter((f) => f.state === 'done').map((f) => f.name);
    assert.ok(doneAtPause.length < count, `${doneAtPause.length} of ${count} done at the pause`);
    assert.ok(!atPause.files.some((f) => f.state === 'downloading'), 'no file still downloading');
    // Time enough for two more files at the gate's pace: none starts while paused.
    bobGate.slowDownloads(Infinity);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const later = await entryOf(bob.client, folderName);
    assert.equal(later.state, 'paused');
    assert.deepEqual(later.files.filter((f) => f.state === 'done').map((f) => f.name), doneAtPause);
    for (let i = 1; i <= count; i++) {
      const name = `page${i}.bin`;
      assert.equal(await exists(path.join(root, folderName, name)), doneAtPause.includes(name), name);
    }

    await bob.page.getByRole('button', { name: `Resume ${folderName}` }).click();
    await waitUntil('the folder done', async () => (await entryOf(bob.client, folderName)).state === 'done');
    assert.deepEqual(await fileTree(path.join(root, folderName)), await fileTree(source));
    assert.deepEqual(bob.errors, []);
  });

  test('downloads paused, or cut by the end of the client, go on after a restart with the same bytes', async () => {
    const size = 4 * 1024 * 1024;
    const pausedName = 'paused.bin';
    const cutName = 'cut.bin';
    const hashes = {
      [pausedName]: await writeRandomFile(path.join(scratch, pausedName), size),
      [cutName]: await writeRandomFile(path.join(scratch, cutName), size),
    };
    for (const name of [pausedName, cutName]) {
      await ann.client.control.result('SendFile', bob.account.user_id, path.join(scratch, name));
    }
    await waitUntil(
      'both ready for bob',
      async () =>
        (await entryOf(bob.client, pausedName))?.state === 'ready' &&
        (await entryOf(bob.client, cutName))?.state === 'ready',
    );

    const saved = (name) => path.join(scratch, 'saved', name);
    await mkdir(path.join(scratch, 'saved'), { recursive: true });
    bobGate.slowDownloads(256 * 1024);
    /** Starts the download of `name` and waits until bytes arrived; `answer` is its call's. */
    async function startDownload(name) {
      const { id } = await entryOf(bob.client, name);
      await bob.client.control.result('AcceptTransfer', id);
      const answer = bob.client.control.call('DownloadFile', id, saved(name));
      await waitUntil(`${name} under way`, async () => (await entryOf(bob.client, name)).done > 0);
      return { answer };
    }
    const pausedCall = (await startDownload(pausedName)).answer;
    await bob.client.control.result('PauseDownload', (await entryOf(bob.client, pausedName)).id);
    const pausedAnswer = await pausedCall;
    assert.equal(pausedAnswer.error, 'download paused', JSON.stringify(pausedAnswer));
    await startDownload(cutName);

    // The client ends while cut.bin comes, and starts again on the same data.
    const status = await bob.client.devhost.stop('SIGTERM');
    assert.equal(status.code, 0);
    bobAgain = await startClient(world.service, { apiURL: bobGate.url, env: bobEnv });
    await bobAgain.control.result('Login', bob.account.email, bob.account.password);

    for (const name of [pausedName, cutName]) {
      const entry = await entryOf(bobAgain, name);
      assert.equal(entry?.state, 'paused', name);
      assert.equal(entry.path, saved(name));
      assert.ok(entry.done > 0 && entry.done < size, `${name}: ${entry.done} bytes kept`);
    }

    bobGate.slowDownloads(Infinity);
    for (const name of [pausedName, cutName]) {
      await bobAgain.control.result('ResumeDownload', (await entryOf(bobAgain, name)).id);
      assert.equal(await sha256File(saved(name)), hashes[name], name);
      assert.equal((await entryOf(bobAgain, name)).state, 'done');
    }
  });
});
