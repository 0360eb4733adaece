// The send and incoming screens drawn from the process's transfer ledger, with the ledger's
// answers canned in the page (ListTransfers, then "transfer-updated" and "transfer-removed"
// events): the cards' buttons call the ledger's operations, and the keyboard focus never falls
// to the page body when a pressed control is replaced or its card goes.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startDevhost, BridgeClient } from '../devhost/harness.mjs';
import { launchBrowser, openScreen, patience } from './screensHarness.mjs';
import { watchProblems } from './browser.mjs';
import { installCannedRuntime } from './cannedRuntime.mjs';
import { ledgerEntry, signedInAnswers } from './ledgerEntry.mjs';
import { audit, describe as describeViolations, failing } from './axeAudit.mjs';

const entry = ledgerEntry;

const sentFolder = entry('F1', {
  direction: 'send',
  name: 'photos',
  kind: 'folder',
  state: 'failed',
  size: 3000,
  done: 2000,
  path: '/home/ann/photos',
  files: [
    entry('f-a', { direction: 'send', name: 'a.jpg', state: 'sent', done: 1000, path: '/home/ann/photos/a.jpg' }),
    entry('f-b', { direction: 'send', name: 'b.jpg', state: 'sent', done: 1000, path: '/home/ann/photos/b.jpg' }),
    entry('f-c', { direction: 'send', name: 'c.jpg', state: 'failed', error: 'read failed', path: '/home/ann/photos/c.jpg' }),
  ],
});
const failedSend = entry('s1', {
  direction: 'send',
  name: 'notes.txt',
  state: 'failed',
  error: 'upload failed: connection reset',
  path: '/home/ann/notes.txt',
});
const waiting = entry('r1', { name: 'a.txt' });
const downloading = entry('r2', { name: 'big.iso', state: 'downloading', done: 500, speed: 100, path: '/home/ann/big.iso', accepted: true });
const receivedFolder = entry('F2', {
  name: 'scans',
  kind: 'folder',
  size: 2000,
  files: [entry('g-1', { name: 'one.png' }), entry('g-2', { name: 'two.png' })],
});

const canned = signedInAnswers({
  ListTransfers: [downloading, waiting, receivedFolder, failedSend, sentFolder],
  PauseDownload: null,
  ResumeDownload: { hold: true },
  AcceptTransfer: null,
  PickSaveLocation: '/home/ann/a.txt',
  DownloadFile: { hold: true },
  DownloadFolder: { hold: true },
  PickDirectory: '/home/ann/in',
  DismissTransfer: null,
  IsDir: false,
  SendFile: { hold: true },
});

describe('cards drawn from the transfer ledger', () => {
  let devhost;
  let control;
  let browser;

  before(async () => {
    devhost = await startDevhost();
    control = await BridgeClient.connect(devhost.bridgeURL());
    browser = await launchBrowser();
  });
  after(async () => {
    control?.close();
    await browser?.close();
    await devhost?.stop();
  });

  test('by keyboard: Pause and Resume, Accept, Dismiss, Retry keep the focus; sign-out asks', async () => {
    const page = await browser.context.newPage();
    const problems = watchProblems(page);
    // Nothing caught half faded when the audit looks (the theme's colours change at once).
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.addInitScript(installCannedRuntime, canned);
    await page.goto(`${devhost.base}/?token=${devhost.token}`);
    const emit = (name, payload) => page.evaluate(([n, p]) => window.__canned.emit(n, p), [name, payload]);
    const update = (e) => emit('transfer-updated', e);
    const calls = (name) => page.evaluate((n) => window.__canned.heldCalls(n), name);
    const focused = () =>
      page.evaluate(() => {
        const el = document.activeElement;
        if (!el || el === document.body) return 'body';
        const row = el.getAttribute('data-file-id');
        if (row) return `row ${row}`;
        return el.getAttribute('aria-label') || el.getAttribute('data-id') || el.textContent?.trim() || el.tagName;
      });
    // The focus moves in the frame after a card went: wait for it to land somewhere.
    const focusedAfterCardWent = async () => {
      await page.waitForFunction(() => document.activeElement && document.activeElement !== document.body, null, { timeout: 2000 }).catch(() => {});
      return focused();
    };
    // The cards' new controls (Dismiss, Retry, reasons on file rows) pass the page's audit, on a
    // light and on a dark desktop (the page follows it).
    const audited = async (state) => {
      await page.mouse.move(0, 0);
      for (const colorScheme of ['dark', 'light']) {
        await page.emulateMedia({ colorScheme });
        await page.waitForFunction((c) => document.documentElement.dataset.theme === c, colorScheme);
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        // Colours still easing from the other theme are not what the user reads: the audit looks
        // once every transition has ended. A transition replaced by another (a colour changing
        // again mid-way) is cancelled, its `finished` rejected: the one replacing it is awaited.
        await page.evaluate(async () => {
          const easing = () => document.getAnimations().filter((a) => a instanceof CSSTransition);
          for (let running = easing(); running.length > 0; running = easing()) {
            await Promise.all(running.map((a) => a.finished.catch(() => undefined)));
          }
        });
        const bad = failing(await audit(page));
        assert.equal(bad.length, 0, `${state} [${colorScheme}]:\n${describeViolations(bad)}`);
      }
    };
    const press = async (label) => {
      await page.getByRole('button', { name: label, exact: true }).focus();
      await page.keyboard.press('Enter');
    };

    await page.getByLabel('Email').fill('ann@tamrok.test');
    await page.getByLabel('Password').fill('secret');
    await page.getByLabel('Password').press('Enter');
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: patience });

    // Incoming: the ledger's received files and folder, with no list of the service's.
    await openScreen(page, 'Incoming');
    const file = (name) => page.getByTestId('incoming-file').filter({ hasText: name });
    await file('big.iso').getByText(/^Downloading · /).waitFor();
    await file('a.txt').getByRole('button', { name: 'Accept a.txt' }).waitFor();
    const scans = page.getByTestId('folder-card').filter({ hasText: 'scans' });
    await scans.getByText('0/2 files', { exact: true }).waitFor();

    // Pause → Resume → Pause, the focus on the successor each time; Resume asks no dialog.
    await press('Pause big.iso');
    await update({ ...downloading, state: 'paused', speed: 0 });
    await file('big.iso').getByText(/^Paused · /).waitFor();
    assert.equal(await focused(), 'Resume big.iso');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__canned.heldCalls('ResumeDownload').length === 1);
    assert.deepEqual(await calls('ResumeDownload'), [['r2']]);
    await update({ ...downloading, done: 600 });
    await file('big.iso').getByRole('button', { name: 'Pause big.iso' }).waitFor();
    assert.equal(await focused(), 'Pause big.iso');

    // Accept → the save dialog (canned) → the download's Pause has the focus.
    await press('Accept a.txt');
    await page.waitForFunction(() => window.__canned.heldCalls('DownloadFile').length === 1);
    assert.deepEqual(await calls('DownloadFile'), [['r1', '/home/ann/a.txt']]);
    await update({ ...waiting, state: 'downloading', accepted: true, done: 10, path: '/home/ann/a.txt' });
    await file('a.txt').getByRole('button', { name: 'Pause a.txt' }).waitFor();
    assert.equal(await focused(), 'Pause a.txt');

    // The folder's files open; a reload of the ledger's news keeps them open, with no spinner.
    await scans.getByRole('button', { name: 'Show files of scans' }).click();
    await scans.getByText('two.png').waitFor();
    await update({ ...receivedFolder, files: [{ ...receivedFolder.files[0], state: 'peer-uploading', done: 400 }] });
    await scans.getByText('two.png').waitFor();
    assert.equal(await page.getByRole('status', { name: 'Loading' }).count(), 0);
    assert.equal(await scans.getByRole('button', { name: 'Hide files of scans' }).count(), 1);

    // A failed download offers Dismiss; once it is gone the focus is on the next card.
    await update({ ...waiting, state: 'failed', accepted: true, error: 'download error 500: x', path: '/home/ann/a.txt' });
    await file('a.txt').getByTestId('download-error').waitFor();
    await audited('incoming from the ledger, a folder open and a download failed');
    await press('Dismiss a.txt');
    await file('a.txt').waitFor({ state: 'detached' });
    const afterDismiss = await focusedAfterCardWent();
    assert.ok(afterDismiss === 'r2' || afterDismiss === 'Incoming', `the focus went to ${afterDismiss}`);

    // Send screen: the failed send and the folder, each failed file with its reason and Retry.
    await openScreen(page, 'Contacts');
    await page.getByRole('button', { name: /^bob/ }).first().click();
    await page.getByRole('heading', { name: 'Send File' }).waitFor();
    const card = (name) => page.getByTestId('transfer-card').filter({ hasText: name });
    const photos = page.getByTestId('folder-card').filter({ hasText: 'photos' });
    await card('notes.txt').getByText('upload failed: connection reset').waitFor();
    await photos.getByRole('button', { name: 'Show files of photos' }).click();
    const rowC = photos.locator('li').filter({ hasText: 'c.jpg' });
    await rowC.getByText('read failed').waitFor();
    assert.equal(await photos.getByRole('button', { name: 'Dismiss photos' }).count(), 1);
    assert.equal(await photos.getByRole('button', { name: /^Cancel All/ }).count(), 0);
    await audited('send screen from the ledger, a folder with a failed file open');

    // Retry on the failed file of the folder: sent again on its own, the row keeps the focus.
    await press('Retry c.jpg');
    await page.waitForFunction(() => window.__canned.heldCalls('SendFile').length === 1);
    assert.deepEqual(await calls('SendFile'), [['bob', '/home/ann/photos/c.jpg']]);
    await rowC.getByText('Sent again').waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-file-id') === 'f-c');
    assert.equal(await focused(), 'row f-c');

    // Retry on the failed send: the failed card goes, the focus goes to the new one.
    await press('Retry notes.txt');
    await page.waitForFunction(() => window.__canned.heldCalls('SendFile').length === 2);
    await update(entry('s2', { direction: 'send', name: 'notes.txt', state: 'uploading', done: 100, speed: 50, path: '/home/ann/notes.txt' }));
    await page.waitForFunction(() => document.activeElement?.getAttribute('data-id') === 's2');
    assert.equal(await card('notes.txt').count(), 1);
    await card('notes.txt').getByText('In progress').waitFor();

    // Dismiss the ended folder: its card goes, the focus stays on a card or the heading.
    await press('Dismiss photos');
    await photos.waitFor({ state: 'detached' });
    const afterFolder = await focusedAfterCardWent();
    assert.ok(['s2', 'Send File'].includes(afterFolder), `the focus went to ${afterFolder}`);
    await emit('transfer-removed', { id: 'F2' });

    // Signing out with two own transfers running (big.iso down, notes.txt up) asks first.
    await page.locator('header').getByRole('button', { name: /user menu/i }).click();
    await page.getByRole('menuitem', { name: 'Sign out' }).click();
    const question = page.getByRole('dialog', { name: 'Sign out?' });
    await question.getByText('2 transfers are running. Sign out anyway?').waitFor();
    await question.getByRole('button', { name: 'Stay signed in' }).click();
    await question.waitFor({ state: 'detached' });
    await page.getByRole('heading', { name: 'Send File' }).waitFor();

    assert.deepEqual(problems, []);
    await page.close();
  });
});
