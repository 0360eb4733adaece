// Every screen with lists to show, in headless Chromium through the real devhost and its
// runtime, with the service's answers canned in the page: what is checked here is the page
// itself (rendering, keyboard, the shell's drop report, dialogs), free of console errors.
// The same screens against the stand-in service are in screens.test.mjs.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startDevhost, BridgeClient } from '../devhost/harness.mjs';
import { launchBrowser, openScreen, patience } from './screensHarness.mjs';
import { watchProblems } from './browser.mjs';
import { installCannedRuntime } from './cannedRuntime.mjs';

const now = new Date().toISOString();
const user = (id, username, online = false) => ({ id, username, email: `${id}@tamrok.test`, online, created_at: now });
const contact = (id, username, online = false) => ({ id: `c-${id}`, user_id: id, username, online });
const transfer = (id, filename, status, sender_id) => ({
  id,
  filename,
  file_size: 123456,
  status,
  sender_id,
  recipient_id: 'x',
  created_at: now,
});

// Answers by operation name (cannedRuntime.mjs); anything else goes to the devhost's own App.
const canned = {
  Login: { user_id: 'me', username: 'ann', email: 'ann@tamrok.test', access_token: 't' },
  KeepSession: null,
  GetCurrentUser: user('me', 'ann', true),
  GetContacts: [contact('bob', 'bob', true), contact('cy', 'cy')],
  GetPendingContacts: [contact('di', 'di')],
  GetNotifications: {
    notifications: [
      { id: 'n1', type: 'transfer_received', title: 'File received', message: 'bob sent a.txt', read: false, created_at: now },
      { id: 'n2', type: 'system', title: 'Welcome', message: 'Hello', read: true, created_at: now },
    ],
    unread: 1,
    total: 2,
  },
  GetIncomingTransfers: [transfer('t1', 'a.txt', 'pending', 'bob')],
  GetTransferHistory: [transfer('t1', 'a.txt', 'pending', 'bob'), transfer('t2', 'b.txt', 'completed', 'me')],
  SearchUsers: { users: [user('bob', 'bob', true), user('cy', 'cy'), user('eve', 'eve')], total: 3 },
  IsDir: false,
  SendFile: { hold: true }, // never answered: the card stays in its placeholder state
};

describe('screens with canned answers in a browser', () => {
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

  test('every screen renders; a shell drop makes a card; the cancel dialog traps and closes', async () => {
    const page = await browser.context.newPage();
    const problems = watchProblems(page);
    await page.addInitScript(installCannedRuntime, canned);
    await page.goto(`${devhost.base}/?token=${devhost.token}`);

    await page.getByLabel('Email').fill('ann@tamrok.test');
    await page.getByLabel('Password').fill('secret');
    await page.getByLabel('Password').press('Enter');
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: patience });
    await page.getByText('1 pending contact requests').waitFor();
    await page.getByText('People on Tamrok').waitFor();

    await openScreen(page, 'People');
    await page.getByRole('button', { name: 'Add eve as a contact' }).waitFor();
    assert.equal(await page.getByLabel('Contact', { exact: true }).count(), 2);

    await openScreen(page, 'Contacts');
    await page.getByText('Pending Requests (1)').waitFor();
    await page.getByText('All Contacts (2)').waitFor();

    await openScreen(page, 'Incoming');
    await page.getByTestId('incoming-file').filter({ hasText: 'a.txt' }).waitFor();
    await page.getByRole('button', { name: 'Accept' }).waitFor();

    await openScreen(page, 'Notifications');
    await page.getByText('2 total, 1 unread').waitFor();

    await openScreen(page, 'History');
    await page.locator('[data-direction="sent"]').waitFor();
    assert.equal(await page.locator('[data-direction="received"]').count(), 1);

    await openScreen(page, 'Profile');
    await page.getByText('Edit Profile').waitFor();

    await openScreen(page, 'Contacts');
    await page.getByRole('button', { name: /bob/ }).first().click();
    await page.getByRole('heading', { name: 'Send File' }).waitFor();
    await control.result('devhost.dropFiles', ['/home/ann/report.pdf']);
    const card = page.getByTestId('transfer-card').filter({ hasText: 'report.pdf' });
    await card.waitFor();

    await card.getByRole('button', { name: 'Cancel' }).click();
    const dialog = page.getByRole('dialog', { name: 'Cancel transfer' });
    await dialog.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Keep going');
    for (let i = 0; i < 4; i++) await page.keyboard.press('Tab');
    assert.ok(await page.evaluate(() => document.querySelector('[role="dialog"]').contains(document.activeElement)));
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    assert.deepEqual(problems, []);
    await page.close();
  });
});
