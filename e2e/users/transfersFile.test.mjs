// A 5 MiB file from one person to another, watched on its way. The sender's client reaches the
// service through the upload gate, which trickles the upload so that the sender's card shows
// its progress, speed and time left and the recipient's send screen shows the peer's upload
// coming in; then the gate opens, the recipient accepts, answers the save dialog and gets the
// same bytes.
import assert from 'node:assert/strict';
import { mkdir, rm, stat } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import { openScreen, screenshot, waitUntil } from './steps.mjs';
import {
  closeToasts,
  openSendScreen,
  parseRate,
  percentOf,
  readTransferCard,
  sha256File,
  startAnnAndBob,
  transferCard,
  waitForState,
  waitSeeing,
  writeRandomFile,
} from './transferSteps.mjs';

const size = 5 * 1024 * 1024;
// What the sockets do not hold (about 2 MiB of the 5 after a hold) then lasts some twenty
// seconds; fast enough that the client's reads, and so the page's figures, move every second
// or two.
const trickle = 96 * 1024;
const name = 'site-survey.mp4';

/** A reading of a card that shows a running upload: a per cent short of 100, a speed, a time. */
function isRunning(reading, verb) {
  const percent = percentOf(reading.percent);
  const rate = parseRate(reading.rate);
  return (
    percent >= 1 &&
    percent <= 99 &&
    reading.bar === percent &&
    new RegExp(`^${verb} · \\d+\\.\\d MB / 5\\.0 MB$`).test(reading.amounts) &&
    rate !== null &&
    rate.bytesPerSecond > 0 &&
    rate.secondsLeft !== undefined &&
    reading.badge === 'In progress'
  );
}

/** Waits for the card to show a running upload past `beyond` per cent; answers the reading. */
function waitRunning(card, verb, beyond = 0) {
  return waitSeeing(`a running "${verb}" card past ${beyond}%`, async (note) => {
    const reading = note(await readTransferCard(card));
    return isRunning(reading, verb) && percentOf(reading.percent) > beyond ? reading : null;
  });
}

/**
 * Saves the screenshot of a running card: the shot is kept only when readings just before and
 * just after it both show a running upload. Answers the reading after the shot.
 */
function shootRunning(page, card, verb, shotName) {
  return waitSeeing(`a running "${verb}" card to photograph`, async (note) => {
    if (!isRunning(note(await readTransferCard(card)), verb)) return null;
    await closeToasts(page);
    await page.mouse.move(0, 0); // no hover look on the drop zone
    await screenshot(page, shotName);
    const after = note(await readTransferCard(card));
    return isRunning(after, verb) ? after : null;
  });
}

describe('a 5 MiB file between two people, watched on its way', () => {
  let world;
  let gate;
  let ann;
  let bob;
  let files;
  let source;
  let sourceHash;

  before(async () => {
    ({ world, gate, ann, bob } = await startAnnAndBob({ gated: true }));
    files = await makeTempDir('tamrok-transfers-file-');
    source = path.join(files, name);
    sourceHash = await writeRandomFile(source, size);
  });
  after(async () => {
    await world?.stop();
    await gate?.close();
    if (files) await rm(files, { recursive: true, force: true });
  });

  test('the sender sees progress, speed and time left; the recipient sees the upload coming', async () => {
    await openSendScreen(ann, 'bob');
    await ann.page.getByText('Drag and drop files above to start a transfer').waitFor();
    // Bob watches from his own send screen, where a peer's upload towards him is listed.
    await openSendScreen(bob, 'ann');

    // Held first: the client reads until the sockets' buffers are full (on loopback its send
    // buffer alone takes megabytes) and then waits; the card's speed falls to nothing.
    gate.hold();
    await ann.client.control.result('devhost.dropFiles', [source]);
    const sending = transferCard(ann.page, name);
    const receiving = transferCard(bob.page, name);
    await ann.page.getByText('Drag and drop files above to start a transfer').waitFor({ state: 'detached' });
    const held = await waitSeeing('the held upload to stall on the sender card', async (note) => {
      const reading = note(await readTransferCard(sending));
      const percent = percentOf(reading.percent);
      const stalled = reading.rate === '0 B/s' && reading.badge === 'In progress';
      return percent >= 1 && percent <= 99 && stalled ? reading : null;
    });
    await sending.getByRole('button', { name: 'Cancel' }).waitFor();
    const heldPeer = await waitSeeing('the stalled upload on the recipient card', async (note) => {
      const reading = note(await readTransferCard(receiving));
      return reading.percent === held.percent && reading.rate === '0 B/s' ? reading : null;
    });
    assert.match(heldPeer.amounts, /^Receiving · \d+\.\d MB \/ 5\.0 MB$/);

    // Trickled: both cards move on at the gate's pace, with a speed and the time left.
    gate.trickle(trickle);
    await waitRunning(sending, 'Sending', percentOf(held.percent));
    const sent = await shootRunning(ann.page, sending, 'Sending', 'transfer-card-sending');
    const got = await shootRunning(bob.page, receiving, 'Receiving', 'transfer-card-receiving');
    const later = await waitRunning(sending, 'Sending', percentOf(sent.percent));
    await waitRunning(receiving, 'Receiving', percentOf(got.percent));
    assert.ok(gate.forwarded < size, 'the gate let the whole file through while it trickled');

    const readAhead = Math.round((percentOf(later.percent) / 100) * size - gate.forwarded);
    console.log(
      `held at ${held.percent}; gate ${trickle / 1024} KiB/s; sender card "${sent.percent}", "${sent.rate}"; ` +
        `recipient card "${got.percent}", "${got.rate}"; later "${later.percent}", "${later.rate}"; ` +
        `the client read about ` +
        `${(readAhead / 1024 / 1024).toFixed(1)} MiB ahead of the gate (socket buffers)`,
    );

    const opened = Date.now();
    gate.open();
    // Once stored, the sender's card goes (the upload is over) and so does the recipient's
    // (the file now waits on the incoming screen).
    await sending.waitFor({ state: 'detached' });
    await receiving.waitFor({ state: 'detached' });
    const state = await waitForState(world.service, 'the file stored', (s) => s.transfers[0]?.stored);
    assert.equal(state.transfers.length, 1);
    assert.equal(state.transfers[0].status, 'pending');
    assert.equal(state.uploads_in_flight, 0);
    console.log(`rest of the upload after the gate opened: ${Date.now() - opened} ms`);
    await ann.page.getByText('Drag and drop files above to start a transfer').waitFor();
  });

  test('the recipient accepts, saves where the dialog says, and gets the same bytes', async () => {
    const { page } = bob;
    await openScreen(page, 'Incoming');
    const card = page.getByTestId('incoming-file').filter({ hasText: name });
    await card.getByText('5.0 MB', { exact: true }).waitFor();
    await card.getByText('pending', { exact: true }).waitFor();

    const saved = path.join(files, 'saved', 'survey-copy.mp4');
    await rm(path.dirname(saved), { recursive: true, force: true });
    await mkdir(path.dirname(saved));
    await bob.client.control.result('devhost.queueDialog', saved);
    const started = Date.now();
    await card.getByRole('button', { name: 'Accept' }).click();

    await waitUntil('the saved file in full', async () => (await stat(saved).catch(() => null))?.size === size);
    // Completed: the file leaves the incoming list, and the service holds it as completed.
    await card.waitFor({ state: 'detached' });
    console.log(`accept, save and download of 5 MiB: ${Date.now() - started} ms`);
    assert.equal(await sha256File(saved), sourceHash, 'the saved bytes differ from the sent ones');
    await waitForState(world.service, 'the transfer completed', (s) => s.transfers[0]?.status === 'completed');

    // Both histories list it as completed; the sender is told who downloaded it.
    for (const user of [bob, ann]) {
      await openScreen(user.page, 'History');
      const row = user.page.getByTestId('history-row').filter({ hasText: name });
      await row.getByText('completed', { exact: true }).waitFor();
    }
    await openScreen(ann.page, 'Notifications');
    await ann.page.getByTestId('notification-card').filter({ hasText: `bob downloaded ${name}` }).waitFor();

    assert.deepEqual(ann.errors, []);
    assert.deepEqual(bob.errors, []);
  });
});
