// Screenshots of every screen, with content that shows the product at work (contacts, a pending
// request, files and a folder on their way, notifications), at 1200x800, and the narrow layout
// at 800x600. They are written on every run into <build>/e2e-screens/; scripts/refresh-screens
// copies a few of them into docs/screens/ for the README.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdir, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import { connect } from '../page/screensHarness.mjs';
import { closeToasts } from './transferSteps.mjs';
import {
  accountFor,
  bell,
  narrow,
  openScreen,
  screenshot,
  screensDir,
  signInThroughPage,
  startWorld,
  waitUntil,
  wide,
} from './steps.mjs';

/**
 * Waits for the screen's own content, then takes the shot without toasts: NAME with the desktop
 * asking for light, NAME-dark with it asking for dark (the page follows at once).
 */
async function shoot(page, name, ready) {
  await ready.waitFor();
  await closeToasts(page);
  for (const colorScheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme });
    await page.waitForFunction((scheme) => document.documentElement.dataset.theme === scheme, colorScheme);
    await screenshot(page, colorScheme === 'dark' ? `${name}-dark` : name);
  }
  await page.emulateMedia({ colorScheme: 'light' });
}

const screenNames = ['contacts', 'dashboard', 'history', 'incoming', 'login', 'narrow-dashboard', 'narrow-drawer',
  'notification-popup', 'notifications', 'people', 'profile', 'register', 'send'].flatMap((name) => [name, `${name}-dark`]);

describe('screenshots of every screen', () => {
  let world;
  let ann;
  let bob;
  let files;
  const accounts = {};

  before(async () => {
    world = await startWorld();
    ann = await world.addUser('ann');
    bob = await world.addUser('bob');
    files = await makeTempDir('tamrok-screens-files-');
    // Only this suite's own pictures are removed: other suites write theirs into the same folder.
    await mkdir(screensDir, { recursive: true });
    await Promise.all(screenNames.map((name) => rm(path.join(screensDir, `${name}.png`), { force: true })));
  });
  after(async () => {
    await world?.stop();
    if (files) await rm(files, { recursive: true, force: true });
  });

  test('the sign-in and registration screens', async () => {
    const { page } = ann;
    await shoot(page, 'login', page.getByText('Sign in to your Tamrok account'));
    await page.getByRole('button', { name: 'Sign up' }).click();
    await page.getByLabel('Username').fill('ann');
    await page.getByLabel('Email').fill(ann.account.email);
    await shoot(page, 'register', page.getByText('Join Tamrok and start transferring'));
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  });

  test('every signed-in screen with real content', async () => {
    // Ann and Bob plus a few people they know; one more person waits for Ann's answer.
    const api = (body) => world.service.api('POST', '/api/v1/auth/register', { body });
    for (const [name, mailbox] of [['ann'], ['bob'], ['Cleo Park', 'cleo'], ['Dev Patel', 'dev'], ['Eli Moreau', 'eli']]) {
      const account = { ...accountFor(mailbox ?? name), username: name };
      accounts[name] = { ...account, ...(await api(account)) };
    }
    await connect(world.service, accounts.ann, accounts.bob);
    await connect(world.service, accounts.ann, accounts['Cleo Park']);
    await connect(world.service, accounts['Dev Patel'], accounts.bob);
    await world.service.api('POST', `/api/v1/contacts/${accounts.ann.user_id}`, {
      token: accounts['Eli Moreau'].access_token,
    });
    await signInThroughPage(ann);
    await signInThroughPage(bob);

    // Ann sends Bob two files and a folder from her send screen (drops from the shell).
    const report = path.join(files, 'quarterly-report.pdf');
    const photo = path.join(files, 'team-photo.jpg');
    await writeFile(report, randomBytes(1_284_000));
    await writeFile(photo, randomBytes(2_460_000));
    const folder = path.join(files, 'Project Alpha');
    await mkdir(path.join(folder, 'design'), { recursive: true });
    await mkdir(path.join(folder, 'notes'), { recursive: true });
    await writeFile(path.join(folder, 'README.txt'), 'Project Alpha: the first drafts.\n');
    await writeFile(path.join(folder, 'design', 'mockup.png'), randomBytes(356_000));
    await writeFile(path.join(folder, 'notes', 'kick-off.md'), '# Kick-off\n\n- scope\n- dates\n');

    await openScreen(ann.page, 'Contacts');
    await ann.page.getByTestId('contact').filter({ hasText: 'bob' }).getByRole('button').first().click();
    await ann.page.getByText('Drop files or folders here').waitFor();
    await ann.client.control.result('devhost.dropFiles', [report, photo]);
    await waitUntil('both files stored', async () => {
      const state = await world.service.api('GET', '/__test/state');
      return state.transfers.filter((t) => t.stored).length === 2;
    });
    await ann.client.control.result('devhost.dropFiles', [folder]);
    const folderCard = ann.page.getByTestId('folder-card').filter({ hasText: 'Project Alpha' });
    await folderCard.getByText('Complete').waitFor();
    await folderCard.getByRole('button', { name: 'Show files' }).click();
    await shoot(ann.page, 'send', folderCard.getByText('notes/kick-off.md', { exact: true }));

    // Bob downloads the photo; the report and the folder stay waiting for him.
    await openScreen(bob.page, 'Incoming');
    const photoCard = bob.page.getByTestId('incoming-file').filter({ hasText: 'team-photo.jpg' });
    await photoCard.waitFor();
    await bob.client.control.result('devhost.queueDialog', path.join(files, 'saved-photo.jpg'));
    await photoCard.getByRole('button', { name: 'Accept' }).click();
    await photoCard.waitFor({ state: 'detached' });
    const reportCard = bob.page.getByTestId('incoming-file').filter({ hasText: 'quarterly-report.pdf' });
    await reportCard.getByRole('button', { name: 'Accept' }).waitFor();
    await shoot(bob.page, 'incoming', bob.page.getByRole('button', { name: 'Download All' }));

    await openScreen(bob.page, 'Notifications');
    await shoot(bob.page, 'notifications', bob.page.getByTestId('notification-card').nth(3));
    await bell(bob.page).click();
    const popup = bob.page.getByRole('dialog', { name: 'Notifications' });
    // The popup fades in: shoot once it is fully there.
    await waitUntil('the popup shown in full', async () =>
      (await popup.evaluate((el) => getComputedStyle(el).opacity).catch(() => '')) === '1',
    );
    await shoot(bob.page, 'notification-popup', popup);
    await bell(bob.page).click();

    await openScreen(ann.page, 'Dashboard');
    await shoot(ann.page, 'dashboard', ann.page.getByText('team-photo.jpg'));
    await openScreen(ann.page, 'People');
    await shoot(ann.page, 'people', ann.page.getByTestId('person').filter({ hasText: 'Eli Moreau' }));
    await openScreen(ann.page, 'Contacts');
    await shoot(ann.page, 'contacts', ann.page.getByText('Pending Requests (1)'));
    await openScreen(ann.page, 'History');
    await shoot(ann.page, 'history', ann.page.getByTestId('history-row').filter({ hasText: 'team-photo.jpg' }));
    await openScreen(ann.page, 'Profile');
    await shoot(ann.page, 'profile', ann.page.getByText('Edit Profile'));
  });

  test('the narrow layout: no sidebar until the menu opens the drawer', async () => {
    const { page } = ann;
    await page.setViewportSize(narrow);
    await page.getByTestId('sidebar').waitFor({ state: 'hidden' });
    const drawer = page.getByTestId('drawer');
    // The drawer slides in and its backdrop fades in: shoot once both have arrived.
    const settled = () =>
      waitUntil('the drawer in place', async () => {
        const box = await drawer.boundingBox();
        const shade = await page.getByTestId('drawer-backdrop').evaluate((el) => getComputedStyle(el).opacity);
        return box?.x === 0 && shade === '1';
      });

    await page.getByRole('button', { name: 'Open menu' }).click();
    await settled();
    await drawer.getByRole('button', { name: 'Dashboard', exact: true }).click();
    await drawer.waitFor({ state: 'detached' });
    await shoot(page, 'narrow-dashboard', page.getByText('Recent Transfers'));

    await page.getByRole('button', { name: 'Open menu' }).click();
    await settled();
    await shoot(page, 'narrow-drawer', drawer.getByRole('button', { name: /^Incoming(,|$)/ }));
    await drawer.getByRole('button', { name: 'Profile', exact: true }).click();
    await drawer.waitFor({ state: 'detached' });
    await page.getByText('Edit Profile').waitFor();
    await page.setViewportSize(wide);
  });

  test('every picture is there and nothing went wrong', async () => {
    const names = (await readdir(screensDir)).sort();
    for (const name of screenNames) {
      assert.ok(names.includes(`${name}.png`), `${name}.png missing from ${screensDir}`);
    }
    assert.deepEqual(ann.errors, []);
    assert.deepEqual(bob.errors, []);
  });
});
