// Pausing a download and taking it up again: the recipient's requests pass a gate that paces
// what the service sends back, so that the download is still on its way when "Pause" is
// pressed; "Resume" then goes on into the same file, without a dialog, and the bytes arrive
// unchanged.
import assert from 'node:assert/strict';
import { mkdir, rm, stat } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import { openScreen, signInThroughPage, startWorld, toast, waitUntil } from './steps.mjs';
import {
  makeContacts,
  openSendScreen,
  sha256File,
  startUploadGate,
  waitForState,
  writeRandomFile,
} from './transferSteps.mjs';

describe('a download paused and resumed', () => {
  let world;
  let gate;
  let ann;
  let bob;
  let scratch;

  before(async () => {
    world = await startWorld();
    gate = await startUploadGate(world.service.url);
    ann = await world.addUser('ann', { register: true });
    bob = await world.addUser('bob', { register: true, apiURL: gate.url });
    await makeContacts(world.service, ann, bob);
    await signInThroughPage(ann);
    await signInThroughPage(bob);
    scratch = await makeTempDir('tamrok-transfers-pause-');
  });
  after(async () => {
    await world?.stop();
    await gate?.close();
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  test('"Pause" stops the running download with its per cent; "Resume" finishes the same file', async () => {
    const name = 'drone-footage.mp4';
    const size = 4 * 1024 * 1024;
    const file = path.join(scratch, name);
    const hash = await writeRandomFile(file, size);
    await openSendScreen(ann, 'bob');
    await ann.client.control.result('devhost.dropFiles', [file]);
    await toast(ann.page, `Sent ${name} to bob`).waitFor();

    gate.slowDownloads(256 * 1024);
    await openScreen(bob.page, 'Incoming');
    const card = bob.page.getByTestId('incoming-file').filter({ hasText: name });
    const saved = path.join(scratch, 'saved', name);
    await mkdir(path.dirname(saved), { recursive: true });
    await bob.client.control.result('devhost.queueDialog', saved);
    await card.getByRole('button', { name: 'Accept' }).click();

    // Running: its bar moves past the start, with a speed and the time left.
    const bar = card.getByRole('progressbar', { name });
    await waitUntil('the download under way', async () => Number(await bar.getAttribute('aria-valuenow')) >= 5);
    await card.getByText(/\/s · .* left$/).waitFor();
    await card.getByRole('button', { name: `Pause ${name}` }).click();
    await card.getByText(/^Paused · /).waitFor();
    const pausedAt = Number(await bar.getAttribute('aria-valuenow'));
    assert.ok(pausedAt >= 5 && pausedAt < 100, `paused at ${pausedAt}%`);
    const partial = (await stat(saved).catch(() => null))?.size ?? 0;
    assert.ok(partial < size, 'the whole file was there before the resume');

    gate.slowDownloads(Infinity);
    await card.getByRole('button', { name: `Resume ${name}` }).click();
    await card.waitFor({ state: 'detached' });
    assert.equal(await sha256File(saved), hash);
    await waitForState(world.service, 'the transfer completed', (s) => s.transfers[0]?.status === 'completed');
    console.log(`paused at ${pausedAt}% with ${partial} bytes on disk`);

    assert.deepEqual(ann.errors, []);
    assert.deepEqual(bob.errors, []);
  });
});
