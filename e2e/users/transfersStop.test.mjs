// Transfers that do not go through: a file the recipient declines, an upload cancelled through
// the page's confirmation by the sender and one cancelled by the recipient, and "Cancel All" on
// a folder while its files go out. The sender's client reaches the service through the upload
// gate, which holds or trickles an upload so that it is still on its way when it is stopped.
import assert from 'node:assert/strict';
import { mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import { openScreen, waitUntil } from './steps.mjs';
import {
  folderCard,
  openSendScreen,
  percentOf,
  readTransferCard,
  serviceState,
  startAnnAndBob,
  transferCard,
  waitForState,
  waitSeeing,
  writeRandomFile,
} from './transferSteps.mjs';

const big = 5 * 1024 * 1024;

/** The transfer ID the sender's client gave `filename`, from its own progress events. */
async function transferIdOf(user, filename) {
  const found = await waitUntil(`a progress event for ${filename}`, () =>
    user.events.seen.find((e) => e.event === 'relay-progress' && e.payload?.filename === filename),
  );
  return found.payload.transfer_id;
}

/** The cancel dialog of the send screen. */
function cancelDialog(page) {
  return page.getByRole('dialog', { name: 'Cancel transfer' });
}

describe('declined and cancelled transfers', () => {
  let world;
  let gate;
  let ann;
  let bob;
  let scratch;

  before(async () => {
    ({ world, gate, ann, bob } = await startAnnAndBob({ gated: true }));
    scratch = await makeTempDir('tamrok-transfers-stop-');
  });
  // A test that failed half-way must not leave the next one's requests held.
  afterEach(() => gate?.open());
  after(async () => {
    await world?.stop();
    await gate?.close();
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  /**
   * Drops `file` on Ann's send screen (to Bob, who watches his own) and holds the upload once
   * the service has its start, so that it stays on its way, shown on both cards.
   */
  async function startHeldUpload(file) {
    const name = path.basename(file);
    gate.trickle(32 * 1024);
    await ann.client.control.result('devhost.dropFiles', [file]);
    const id = await transferIdOf(ann, name);
    await waitForState(world.service, 'the upload arriving', (s) => s.uploads_in_flight === 1);
    gate.hold();
    const sending = transferCard(ann.page, name);
    const receiving = transferCard(bob.page, name);
    await waitSeeing('the upload on the recipient card', async (note) => {
      const reading = note(await readTransferCard(receiving));
      return percentOf(reading.percent) >= 1 && reading.amounts.startsWith('Receiving · ');
    });
    return { id, sending, receiving };
  }

  test('a declined file leaves the recipient\'s list, and the sender is told', async () => {
    const name = 'draft-contract.pdf';
    const file = path.join(scratch, name);
    await writeRandomFile(file, 48_000);
    await openSendScreen(ann, 'bob');
    await ann.client.control.result('devhost.dropFiles', [file]);
    const id = await transferIdOf(ann, name);
    await waitForState(world.service, 'the file stored', (s) => s.transfers.some((t) => t.id === id && t.stored));

    await openScreen(bob.page, 'Incoming');
    const card = bob.page.getByTestId('incoming-file').filter({ hasText: name });
    await card.getByRole('button', { name: 'Decline' }).click();
    await card.waitFor({ state: 'detached' });
    // Declined on the service, and its bytes are gone there.
    const state = await serviceState(world.service);
    assert.deepEqual(state.transfers.find((t) => t.id === id), { id, status: 'declined', stored: false });
    // Still gone after the list is fetched anew.
    await openScreen(bob.page, 'Dashboard');
    await openScreen(bob.page, 'Incoming');
    await bob.page.getByRole('heading', { name: 'Incoming', exact: true }).waitFor();
    await bob.page.getByText('No incoming transfers').waitFor();

    await openScreen(ann.page, 'Notifications');
    const note = ann.page.getByTestId('notification-card').filter({ hasText: `bob declined ${name}` });
    await note.getByText('Transfer declined').waitFor();
    for (const user of [ann, bob]) {
      await openScreen(user.page, 'History');
      const row = user.page.getByTestId('history-row').filter({ hasText: name });
      await row.getByText('declined', { exact: true }).waitFor();
    }
  });

  test('the sender cancels an upload after the question; keeping it going keeps it', async () => {
    const name = 'render-final.mov';
    const file = path.join(scratch, name);
    await writeRandomFile(file, big);
    await openSendScreen(ann, 'bob');
    await openSendScreen(bob, 'ann');

    const { id, sending, receiving } = await startHeldUpload(file);

    const dialog = cancelDialog(ann.page);
    const ask = async () => {
      await sending.getByRole('button', { name: 'Cancel' }).click();
      await dialog.getByText(`Cancel sending ${name} to bob?`).waitFor();
    };
    // Declined twice, by its button and by Escape: the upload goes on.
    await ask();
    await dialog.getByRole('button', { name: 'Keep going' }).click();
    await dialog.waitFor({ state: 'detached' });
    await ask();
    await ann.page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await sending.getByText('In progress').waitFor();
    assert.equal((await serviceState(world.service)).uploads_in_flight, 1);
    const before = percentOf((await readTransferCard(sending)).percent);
    assert.ok(before >= 1 && before <= 99, `the card shows ${before}%`);

    // Confirmed (the gate lets the cancel through; the upload only trickles meanwhile).
    await ask();
    gate.trickle(16 * 1024);
    await dialog.getByRole('button', { name: 'Yes, cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    await sending.waitFor({ state: 'detached' });
    // The recipient's card goes too, and the service keeps nothing of it.
    await receiving.waitFor({ state: 'detached' });
    const state = await waitForState(world.service, 'the upload ended', (s) => s.uploads_in_flight === 0);
    assert.equal(state.transfers.find((t) => t.id === id), undefined);
    await ann.page.getByText('Drag and drop files above to start a transfer').waitFor();
  });

  test('the recipient cancels the upload coming in; the sender\'s card goes', async () => {
    const name = 'site-scan.las';
    const file = path.join(scratch, name);
    await writeRandomFile(file, big);
    await openSendScreen(ann, 'bob');
    await openSendScreen(bob, 'ann');

    const { id, sending, receiving } = await startHeldUpload(file);

    const dialog = cancelDialog(bob.page);
    await receiving.getByRole('button', { name: 'Cancel' }).click();
    await dialog.getByRole('button', { name: 'Keep going' }).click();
    await dialog.waitFor({ state: 'detached' });
    await receiving.getByRole('button', { name: 'Cancel' }).click();
    await dialog.getByRole('button', { name: 'Yes, cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    await receiving.waitFor({ state: 'detached' });

    // The service ends the upload (the recipient's client is not behind the gate) and tells the
    // sender, whose card goes.
    await sending.waitFor({ state: 'detached' });
    const state = await waitForState(world.service, 'the upload ended', (s) => s.uploads_in_flight === 0);
    assert.equal(state.transfers.find((t) => t.id === id), undefined);
  });

  test('"Cancel All" stops the folder\'s files still open, and the rest never go out; files already sent stay', async () => {
    // Walked in name order: the small first file is stored at once, the large second one is
    // on its way (trickled) when "Cancel All" is pressed, the small last one is not yet begun.
    const folderName = 'Batch 7';
    const folder = path.join(scratch, folderName);
    await mkdir(folder);
    await writeFile(path.join(folder, 'a-intro.txt'), 'intro\n');
    await writeRandomFile(path.join(folder, 'b-footage.bin'), big);
    await writeFile(path.join(folder, 'c-outro.txt'), 'outro\n');
    await openSendScreen(ann, 'bob');
    const before = ann.events.seen.length;

    gate.trickle(64 * 1024);
    await ann.client.control.result('devhost.dropFiles', [folder]);
    const manifest = await ann.events.next('folder-transfer', before);
    const ids = Object.fromEntries(manifest.files.map((f) => [f.relativePath, f.transferId]));
    const card = folderCard(ann.page, folderName);
    await card.getByText('1/3 files', { exact: true }).waitFor();
    await waitForState(world.service, 'the first file stored and the second arriving', (s) =>
      s.transfers.some((t) => t.id === ids['a-intro.txt'] && t.stored) && s.uploads_in_flight === 1,
    );
    await ann.page.getByText('Sending folder...').waitFor();

    // No question first: the card goes at once.
    await card.getByRole('button', { name: `Cancel All in ${folderName}` }).click();
    await card.waitFor({ state: 'detached' });
    await waitForState(world.service, 'the second file refused', (s) =>
      s.uploads_in_flight === 0 && !s.transfers.some((t) => t.id === ids['b-footage.bin']),
    );

    // The folder's send ends without the files not yet begun: the stand-in holds only the first.
    gate.open();
    await ann.page.getByText('Sending folder...').waitFor({ state: 'detached' });
    const state = await waitForState(world.service, 'no upload left', (s) => s.uploads_in_flight === 0);
    const byId = Object.fromEntries(state.transfers.map((t) => [t.id, t]));
    assert.equal(byId[ids['a-intro.txt']]?.status, 'pending');
    assert.equal(byId[ids['b-footage.bin']], undefined);
    assert.equal(byId[ids['c-outro.txt']], undefined);
    // The sender's screen shows nothing more of the folder.
    assert.equal(await folderCard(ann.page, folderName).count(), 0);
    assert.equal(await ann.page.getByTestId('transfer-card').count(), 0);

    // The recipient knows the folder: its card shows the cancelled file as cancelled.
    await openScreen(bob.page, 'Incoming');
    const got = folderCard(bob.page, folderName);
    await got.getByRole('button', { name: `Show files of ${folderName}` }).click();
    await got.locator('li').filter({ hasText: 'b-footage.bin' }).getByText('Cancelled').waitFor();

    assert.deepEqual(ann.errors, []);
    assert.deepEqual(bob.errors, []);
  });
});
