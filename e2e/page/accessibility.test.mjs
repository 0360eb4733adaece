// axe-core on every screen of the page in headless Chromium, through the real devhost and its
// runtime, with the service's answers canned in the page and lists filled: the signed-out
// screens, every signed-in screen at 1200×800 and at 800×600 with the navigation drawer open,
// the header's popup and user menu, toasts of every kind, the cancel dialog, and transfer and
// folder cards walked through their states by backend events. A serious or critical finding
// anywhere fails the test; every finding of every state is listed in the failure message.
// The page runs with prefers-reduced-motion: reduce, so nothing is caught half faded in; the
// last test checks that this setting really leaves no animation running.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { BridgeClient, startDevhost } from '../devhost/harness.mjs';
import { audit, describe as describeViolations, failing } from './axeAudit.mjs';
import { launchBrowser as launchChromium, watchProblems } from './browser.mjs';
import { installCannedRuntime } from './cannedRuntime.mjs';
import { patience } from './screensHarness.mjs';

const now = new Date().toISOString();
const hoursAgo = (h) => new Date(Date.now() - h * 3_600_000).toISOString();
const user = (id, username, online = false) => ({ id, username, email: `${id}@tamrok.test`, online, created_at: now });
const contact = (id, username, online = false) => ({ id: `c-${id}`, user_id: id, username, online });
const transfer = (id, filename, status, sender_id, created_at = now) => ({
  id,
  filename,
  file_size: 123456,
  status,
  sender_id,
  recipient_id: sender_id === 'me' ? 'bob' : 'me',
  created_at,
});
const statuses = ['pending', 'in_progress', 'completed', 'failed', 'cancelled', 'declined'];

const canned = {
  Login: { user_id: 'me', username: 'ann', email: 'ann@tamrok.test', access_token: 't' },
  KeepSession: null,
  GetCurrentUser: user('me', 'ann', true),
  GetContacts: [contact('bob', 'bob', true), contact('cy', 'cy'), contact('di', 'di lee', true)],
  GetPendingContacts: [contact('eve', 'eve'), contact('fay', 'fay', true), contact('gus', 'gus')],
  GetNotifications: {
    notifications: [
      ['contact_request', 'Contact request', 'eve wants to connect', false],
      ['transfer_received', 'File received', 'bob sent a.txt', false],
      ['transfer_declined', 'Transfer declined', 'cy declined b.txt', true],
      ['contact_accepted', 'Contact accepted', 'bob accepted', true],
      ['system', 'Welcome', 'Hello', true],
    ].map(([type, title, message, read], i) => ({ id: `n${i}`, type, title, message, read, created_at: hoursAgo(i * 5) })),
    unread: 2,
    total: 5,
  },
  GetIncomingTransfers: [transfer('t1', 'a.txt', 'pending', 'bob'), transfer('t9', 'slides.key', 'pending', 'cy')],
  // Enough rows that the history's scrolling area really scrolls.
  GetTransferHistory: Array.from({ length: 24 }, (_, i) =>
    transfer(`h${i}`, `file-${i}.bin`, statuses[i % statuses.length], i % 2 ? 'me' : 'bob', hoursAgo(i * 7)),
  ),
  SearchUsers: { users: [user('bob', 'bob', true), user('cy', 'cy'), user('eve', 'eve'), user('hal', 'hal', true)], total: 4 },
  IsDir: false,
  SendFile: { hold: true },
  AcceptTransfer: null,
  DeclineTransfer: null,
  PickSaveLocation: '/home/ann/a.txt',
  DownloadFile: { hold: true },
  CancelTransfer: null,
  MarkNotificationRead: null,
  MarkAllNotificationsRead: null,
  UpdateProfile: { reject: 'username already taken' },
};

/** What every audited state found, for the diagnostics and the final assertion. */
const findings = [];

async function check(page, t, shownState) {
  // Every state is named with the theme the page shows, which must be the desktop's.
  const [theme, scheme] = await page.evaluate(() => [
    document.documentElement.dataset.theme,
    matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light',
  ]);
  assert.equal(theme, scheme, `${shownState}: the page shows ${theme} on a ${scheme} desktop`);
  const state = `${shownState} [${theme}]`;
  // Audit what is shown at rest: no pointer left hovering over what was last pressed, and what
  // was just opened has had its (instant) entrance drawn.
  await page.mouse.move(0, 0);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const violations = await audit(page);
  const bad = failing(violations);
  findings.push({ state, violations, bad });
  const counts = violations.map((v) => `${v.id}:${v.impact}×${v.nodes.length}`).join(', ') || 'none';
  t.diagnostic(`${state}: ${bad.length === 0 ? 'pass' : 'FAIL'} (${counts})`);
}

function assertNoFailures(states) {
  const bad = findings.filter((f) => states.has(f.state) && f.bad.length > 0);
  assert.equal(
    bad.length,
    0,
    bad.map((f) => `--- ${f.state}\n${describeViolations(f.bad)}`).join('\n'),
  );
}

/** Runs `body` and then asserts that none of the states it audited found anything serious. */
async function audited(t, body) {
  const first = findings.length;
  await body();
  assertNoFailures(new Set(findings.slice(first).map((f) => f.state)));
}

/** A sidebar or drawer entry by its label (its name may go on with a count: "Incoming, 3 new"). */
function entry(scope, label) {
  return scope.getByRole('button', { name: new RegExp(`^${label}(,|$)`) });
}

const screens = [
  ['Dashboard', (p) => p.getByText('People on Tamrok').waitFor()],
  ['People', (p) => p.getByRole('button', { name: 'Add eve as a contact' }).waitFor()],
  ['Contacts', (p) => p.getByText('Pending Requests (3)').waitFor()],
  ['Incoming', (p) => p.getByTestId('incoming-file').filter({ hasText: 'a.txt' }).waitFor()],
  ['Notifications', (p) => p.getByText('5 total, 2 unread').waitFor()],
  ['History', (p) => p.locator('[data-direction="sent"]').first().waitFor()],
  ['Profile', (p) => p.getByText('Edit Profile').waitFor()],
];

describe('accessibility audit with axe-core', () => {
  let devhost;
  let control;
  let browser;

  before(async () => {
    devhost = await startDevhost();
    control = await BridgeClient.connect(devhost.bridgeURL());
    browser = await launchChromium({ viewport: { width: 1200, height: 800 } });
    browser.context.setDefaultTimeout(patience);
  });
  after(async () => {
    control?.close();
    await browser?.close();
    await devhost?.stop();
  });

  async function openPage({ reducedMotion = 'reduce', colorScheme = 'light' } = {}) {
    const page = await browser.context.newPage();
    const problems = watchProblems(page);
    await page.emulateMedia({ reducedMotion, colorScheme });
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.addInitScript(installCannedRuntime, canned);
    await page.goto(`${devhost.base}/?token=${devhost.token}`);
    return { page, problems };
  }

  async function signIn(page) {
    await page.getByLabel('Email').fill('ann@tamrok.test');
    await page.getByLabel('Password').fill('secret');
    await page.getByLabel('Password').press('Enter');
    await page.getByRole('heading', { name: 'Dashboard' }).waitFor();
  }

  const sidebar = (page) => page.getByTestId('sidebar');

  // The same audits with the desktop asking for light and for dark: the page follows it.
  for (const colorScheme of ['light', 'dark']) {
    test(`signed-out screens in both window sizes, ${colorScheme} desktop`, async (t) => {
      const { page, problems } = await openPage({ colorScheme });
      await audited(t, async () => {
        for (const [width, height] of [[1200, 800], [800, 600]]) {
          const size = `${width}×${height}`;
          await page.setViewportSize({ width, height });
          await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
          await check(page, t, `sign-in ${size}`);

          await page.evaluate(() => (window.__canned.answers.Login = { reject: 'invalid email or password' }));
          await page.getByLabel('Email').fill('ann@tamrok.test');
          await page.getByLabel('Password').fill('wrong');
          await page.getByLabel('Password').press('Enter');
          await page.getByRole('alert').filter({ hasText: 'invalid email or password' }).waitFor();
          await check(page, t, `sign-in with an error ${size}`);
          await page.getByRole('button', { name: 'Dismiss' }).click();

          await page.getByRole('button', { name: 'Sign up' }).click();
          await page.getByRole('heading', { name: 'Create account' }).waitFor();
          await check(page, t, `registration ${size}`);
          await page.getByRole('button', { name: 'Sign in', exact: true }).click();
        }
      });
      assert.deepEqual(problems, []);
      await page.close();
    });

    test(`every screen at 1200×800, with the popup, the user menu and toasts open, ${colorScheme} desktop`, async (t) => {
      const { page, problems } = await openPage({ colorScheme });
      await signIn(page);
      await audited(t, async () => {
        for (const [label, ready] of screens) {
          await entry(sidebar(page), label).click();
          await ready(page);
          await check(page, t, `${label} 1200×800`);
        }

        await sidebar(page).getByRole('button', { name: 'Collapse sidebar' }).click();
        await check(page, t, 'Profile 1200×800, sidebar collapsed');
        await sidebar(page).getByRole('button', { name: 'Expand sidebar' }).click();

        await page.locator('header').getByRole('button', { name: /^Notifications/ }).click();
        await page.getByRole('dialog', { name: 'Notifications' }).waitFor();
        await page.locator('header').getByRole('button', { name: /user menu/i }).click();
        await page.getByRole('menu').waitFor();
        await check(page, t, 'notification popup and user menu open');

        // A toast of each kind: info and success from events, an error from a refused rename.
        await page.evaluate(() => {
          window.__canned.emit('contact-request', { username: 'hal' });
          window.__canned.emit('contact-accepted', { username: 'bob' });
        });
        await page.getByLabel('Username').fill('bobby');
        await page.getByRole('button', { name: 'Save Changes' }).click();
        await page.getByTestId('toast').filter({ hasText: 'username already taken' }).waitFor();
        await page.getByTestId('toast').filter({ hasText: 'Contact request accepted' }).waitFor();
        await check(page, t, 'toasts of each kind over the profile');
      });
      assert.deepEqual(problems, []);
      await page.close();
    });

    test(`every screen at 800×600 with the drawer open, ${colorScheme} desktop`, async (t) => {
      const { page, problems } = await openPage({ colorScheme });
      await signIn(page);
      await page.setViewportSize({ width: 800, height: 600 });
      await audited(t, async () => {
        for (const [label, ready] of screens) {
          await page.getByRole('button', { name: 'Open menu' }).click();
          await entry(page.getByTestId('drawer'), label).click();
          await page.getByTestId('drawer').waitFor({ state: 'detached' });
          await ready(page);
          await check(page, t, `${label} 800×600`);
          await page.getByRole('button', { name: 'Open menu' }).click();
          await page.getByTestId('drawer').waitFor();
          await check(page, t, `${label} 800×600, drawer open`);
          await page.getByTestId('drawer-backdrop').click({ position: { x: 700, y: 300 } });
          await page.getByTestId('drawer').waitFor({ state: 'detached' });
        }
      });
      assert.deepEqual(problems, []);
      await page.close();
    });

    test(`transfer and folder cards in every state, and the cancel dialog, ${colorScheme} desktop`, async (t) => {
      const { page, problems } = await openPage({ colorScheme });
      await signIn(page);
      const emit = (name, payload) => page.evaluate(([n, p]) => window.__canned.emit(n, p), [name, payload]);
      const sendingStarted = (path) =>
        page.waitForFunction((p) => window.__canned.heldCalls('SendFile').some((a) => a.includes(p)), path);
      const drop = async (path) => {
        await control.result('devhost.dropFiles', [path]);
        await sendingStarted(path);
      };
      const card = (name) => page.getByTestId('transfer-card').filter({ hasText: name });

      await audited(t, async () => {
        await entry(sidebar(page), 'Contacts').click();
        await page.getByRole('button', { name: /bob/ }).first().click();
        await page.getByRole('heading', { name: 'Send File' }).waitFor();
        await check(page, t, 'send screen, empty');

        // Waiting for the service: the card is there before the upload has an ID.
        await drop('/home/ann/report.pdf');
        await card('report.pdf').waitFor();
        await check(page, t, 'card waiting');

        // Under way.
        // The call stays held: its answer means the file is stored, and the card would go.
        await emit('relay-progress', { transfer_id: 'up1', filename: 'report.pdf', bytes_read: 40960, size: 102400, progress: 40 });
        await card('report.pdf').getByText('40%').waitFor();
        await check(page, t, 'card uploading');

        // Refused by the service.
        await drop('/home/ann/notes.txt');
        await page.evaluate(() => window.__canned.settle('SendFile', '/home/ann/notes.txt', { error: 'upload failed: connection reset' }));
        await check(page, t, 'card failed');

        // Finished, and cancelled by the other side.
        for (const [path, id, last] of [
          ['/home/ann/done.txt', 'up3', 'relay-complete'],
          ['/home/ann/old.txt', 'up4', 'relay-cancelled'],
        ]) {
          const filename = path.split('/').pop();
          await drop(path);
          await emit('relay-progress', { transfer_id: id, filename, bytes_read: 100, size: 100, progress: 100 });
          await emit(last, { transfer_id: id, filename });
          await check(page, t, `card after ${last}`);
        }

        // A folder whose files are in every state, expanded.
        await emit('folder-transfer', {
          folderId: 'F1',
          folderName: 'photos',
          from: 'me',
          files: ['a', 'b', 'c', 'd', 'e'].map((n) => ({ transferId: `f-${n}`, relativePath: `${n}.jpg`, fileSize: 1000 })),
        });
        await emit('relay-progress', { transfer_id: 'f-a', bytes_read: 500, size: 1000, progress: 50 });
        await emit('folder-file-complete', { transfer_id: 'f-b', size: 1000 });
        await emit('folder-file-error', { transfer_id: 'f-c', error: 'read failed' });
        await emit('relay-cancelled', { transfer_id: 'f-d' });
        const folder = page.getByTestId('folder-card').filter({ hasText: 'photos' });
        await folder.waitFor();
        await check(page, t, 'folder card, collapsed');
        const toggle = folder.getByRole('button', { expanded: false }).first();
        if ((await toggle.count()) > 0) await toggle.click();
        await folder.getByText('e.jpg').waitFor();
        await check(page, t, 'folder card, expanded');

        // The cancel dialog over the running upload.
        await card('report.pdf').getByRole('button', { name: /^Cancel/ }).click();
        await page.getByRole('dialog', { name: 'Cancel transfer' }).waitFor();
        await check(page, t, 'cancel dialog');
        await page.keyboard.press('Escape');
        await page.getByRole('dialog', { name: 'Cancel transfer' }).waitFor({ state: 'detached' });
        await page.evaluate(() =>
          window.__canned.settle('SendFile', '/home/ann/report.pdf', {
            value: { id: 'up1', filename: 'report.pdf', file_size: 102400, status: 'pending', sender_id: 'me', recipient_id: 'bob', created_at: new Date().toISOString() },
          }),
        );

        // Receiving: a peer's upload under way, a folder announced, a file being downloaded.
        await emit('relay-upload-progress', { transfer_id: 'p1', filename: 'big.iso', size: 1000, bytes_read: 250 });
        await emit('folder-transfer', {
          folderId: 'F2',
          folderName: 'scans',
          from: 'bob',
          files: [{ transferId: 'g-1', relativePath: 'one.png', fileSize: 2000 }],
        });
        await entry(sidebar(page), 'Incoming').click();
        await page.getByTestId('incoming-file').filter({ hasText: 'a.txt' }).waitFor();
        await page.getByText('scans').first().waitFor();
        await check(page, t, 'incoming with a folder and a peer upload');
        await page
          .getByTestId('incoming-file')
          .filter({ hasText: 'a.txt' })
          .getByRole('button', { name: /^Accept/ })
          .click();
        await page.waitForFunction(() => window.__canned.heldCalls('DownloadFile').length > 0);
        await emit('relay-progress', { transfer_id: 't1', bytes_read: 61728, size: 123456, progress: 50 });
        await check(page, t, 'incoming while a file downloads');
        await page.evaluate(() => window.__canned.settle('DownloadFile', 't1', { error: 'download paused' }));
        await check(page, t, 'incoming after the download paused');
      });
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  test('by keyboard: the user menu, the notification popup and "Mark all read" never drop the focus', async () => {
    const { page, problems } = await openPage();
    await signIn(page);
    const focused = () =>
      page.evaluate(() => {
        const el = document.activeElement;
        return el === document.body ? 'body' : (el?.getAttribute('aria-label') || el?.textContent?.trim() || el?.tagName);
      });
    const header = page.locator('header');

    // The menu: opens on its first entry, arrows go round, Home and End, Escape back to the button.
    const menuButton = header.getByRole('button', { name: /user menu/i });
    await menuButton.focus();
    await page.keyboard.press('Enter');
    await page.getByRole('menu').waitFor();
    assert.equal(await focused(), 'Profile');
    const walk = [
      ['ArrowDown', 'Sign out'],
      ['ArrowDown', 'Profile'],
      ['ArrowUp', 'Sign out'],
      ['Home', 'Profile'],
      ['End', 'Sign out'],
    ];
    for (const [key, want] of walk) {
      await page.keyboard.press(key);
      assert.equal(await focused(), want, `after ${key}`);
    }
    await page.keyboard.press('Escape');
    await page.getByRole('menu').waitFor({ state: 'detached' });
    assert.match(await focused(), /user menu/i);

    // The popup: takes the focus, keeps Tab inside, gives it back to the bell.
    const bell = header.getByRole('button', { name: /^Notifications/ });
    await bell.focus();
    await page.keyboard.press('Enter');
    const popup = page.getByRole('dialog', { name: 'Notifications' });
    await popup.waitFor();
    const inPopup = () => popup.evaluate((el) => el.contains(document.activeElement));
    assert.ok(await inPopup(), 'the popup has the focus');
    for (let i = 0; i < 14; i++) {
      await page.keyboard.press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
      assert.ok(await inPopup(), `still in the popup after ${i + 1} presses`);
    }
    // "Mark all read" goes once pressed; the focus moves to "View all" beside it.
    await popup.getByRole('button', { name: 'Mark all read' }).focus();
    await page.keyboard.press('Enter');
    await popup.getByRole('button', { name: 'Mark all read' }).waitFor({ state: 'detached' });
    assert.equal(await focused(), 'View all');
    await page.keyboard.press('Escape');
    await popup.waitFor({ state: 'detached' });
    assert.match(await focused(), /^Notifications/);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('with reduced motion no animation keeps running; without it the status dot pulses', async () => {
    // Running animations, other than ones that end within the next frame.
    const running = (page) =>
      page.evaluate(() =>
        document
          .getAnimations()
          .filter((a) => a.playState === 'running')
          .filter((a) => {
            const timing = a.effect?.getComputedTiming?.();
            return !timing || timing.endTime === Infinity || timing.endTime - (a.currentTime ?? 0) > 20;
          })
          .map((a) => `${a.animationName ?? a.constructor.name} on ${a.effect?.target?.className ?? '?'}`),
      );

    for (const reducedMotion of ['no-preference', 'reduce']) {
      const { page, problems } = await openPage({ reducedMotion });
      await signIn(page);
      await page.setViewportSize({ width: 800, height: 600 });
      await page.getByRole('button', { name: 'Open menu' }).click();
      await page.getByTestId('drawer').waitFor();
      await page.evaluate(() => window.__canned.emit('contact-accepted', { username: 'bob' }));
      await page.getByTestId('toast').filter({ hasText: 'Contact request accepted' }).waitFor();
      if (reducedMotion === 'reduce') {
        // Everything that moved is already where it ends up.
        await page.waitForFunction(() => true);
        assert.deepEqual(await running(page), []);
        const drawerBox = await page.getByTestId('drawer').boundingBox();
        assert.equal(drawerBox.x, 0);
      } else {
        assert.ok((await running(page)).length > 0, 'the status dot pulses without reduced motion');
      }
      assert.deepEqual(problems, []);
      await page.close();
    }
  });
});
