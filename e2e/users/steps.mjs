// Shared steps of the two-user suite: one stand-in service, one tamrok-devhost per user (each
// with its own HOME and working folder), every user's page a tab of one headless Chromium. The
// steps act as a person does (click, type) and wait for what the person would see; nothing
// here waits for a time, only for conditions, with the generous `patience`.
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { devhostBin } from '../devhost/harness.mjs';
import { launchBrowser as launchChromium, watchProblems } from '../page/browser.mjs';
import { openScreen, patience, startClient, startService } from '../page/screensHarness.mjs';

export { openScreen, patience };

/** The build's folder (where tamrok-devhost lives) and the screenshots' folder inside it. */
export const buildDir = path.dirname(devhostBin);
export const screensDir = path.join(buildDir, 'e2e-screens');

/** The desktop size of every step, and the narrow size that shows the drawer layout. */
export const wide = { width: 1200, height: 800 };
export const narrow = { width: 800, height: 600 };

/** The sign-in details a user types; the same for a page registration and an API one. */
export function accountFor(username) {
  return { username, email: `${username}@tamrok.test`, password: `pw-${username}-123` };
}

/** Polls `check` until it answers truthy; fails with `what` after `patience`. */
export async function waitUntil(what, check) {
  const deadline = Date.now() + patience;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * The service and the browser of one test file. `addUser` starts that user's devhost and opens
 * its page; `stop` ends everything that was started, also after a failure half-way.
 */
export async function startWorld() {
  const started = [];
  const world = {
    service: null,
    browser: null,
    users: {},
    /**
     * `apiURL`, when given, is the service address of this user's client (realtime stays direct);
     * `env` adds variables to the client's environment.
     */
    async addUser(username, { register = false, apiURL, env } = {}) {
      const client = await startClient(world.service, { apiURL, env });
      started.push(() => client.stop());
      const events = collectEvents(client.control);
      const account = accountFor(username);
      if (register) {
        const result = await world.service.api('POST', '/api/v1/auth/register', { body: account });
        account.user_id = result.user_id;
      }
      const page = await world.browser.context.newPage();
      const errors = watchProblems(page);
      await page.goto(client.url);
      await page.getByRole('heading', { name: 'Welcome back', exact: true }).waitFor();
      const user = { username, account, client, page, errors, events };
      world.users[username] = user;
      return user;
    },
    async stop() {
      for (const stop of started.reverse()) await stop().catch(() => undefined);
      await world.browser?.close().catch(() => undefined);
      await world.service?.stop().catch(() => undefined);
    },
  };
  try {
    world.service = await startService();
    world.browser = await launchChromium({ viewport: wide });
    world.browser.context.setDefaultTimeout(patience);
  } catch (err) {
    await world.stop();
    throw err;
  }
  return world;
}

/** Every event the devhost sends to the test's own bridge client, in order. */
function collectEvents(control) {
  const seen = [];
  control.ws.on('message', (data) => {
    const frame = JSON.parse(data.toString('utf8'));
    for (const item of Array.isArray(frame) ? frame : [frame]) {
      if (typeof item.event === 'string') seen.push(item);
    }
  });
  return {
    seen,
    /** The payload of the first event named `name` after the first `from` events. */
    async next(name, from = 0) {
      const found = await waitUntil(`the event ${name}`, () => seen.slice(from).find((e) => e.event === name));
      return found.payload;
    },
  };
}

/** The service's user ID of a user (from its test state, which needs no token). */
export async function userId(service, username) {
  const state = await service.api('GET', '/__test/state');
  const user = state.users.find((u) => u.username === username);
  if (!user) throw new Error(`no user ${username} on the service`);
  return user.id;
}

/** Registers through the page's own form, from the sign-in screen, and lands on the dashboard. */
export async function registerThroughPage(user) {
  const { page, account } = user;
  await page.getByRole('button', { name: 'Sign up' }).click();
  await page.getByRole('heading', { name: 'Create account', exact: true }).waitFor();
  await page.getByLabel('Username').fill(account.username);
  await page.getByLabel('Email').fill(account.email);
  await page.getByLabel('Password').fill(account.password);
  await page.getByRole('button', { name: 'Create account' }).click();
  await page.getByRole('heading', { name: 'Dashboard', exact: true }).waitFor();
}

export async function signInThroughPage(user, password = user.account.password) {
  const { page, account } = user;
  await page.getByLabel('Email').fill(account.email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  if (password === account.password) await page.getByRole('heading', { name: 'Dashboard', exact: true }).waitFor();
}

/** Signs out through the header's user menu and waits for the sign-in screen. */
export async function signOut(user) {
  const { page } = user;
  await page.getByRole('button', { name: 'User menu' }).click();
  await page.getByRole('menuitem', { name: 'Sign out' }).click();
  await page.getByRole('heading', { name: 'Welcome back', exact: true }).waitFor();
}

/** The toast that carries `text` (toasts sit in the window's corner). */
export function toast(page, text) {
  // Screen readers hear toasts through the page's live regions; this is the toast on screen.
  return page.getByTestId('toast').filter({ hasText: text });
}

/** The header's bell button (the sidebar has a "Notifications" entry of the same name). */
export function bell(page) {
  return page.locator('header').getByRole('button', { name: /^Notifications(,|$)/ });
}

/** The bell's unread count as shown; "" when it shows none. */
export async function bellCount(page) {
  // One look: asking whether it is there and then for its text would wait 30 s for a count
  // that went away in between (as it does when the last unread is read).
  const [text = ''] = await page.getByTestId('bell-count').allTextContents();
  return text.trim();
}

export async function waitForBell(page, expected) {
  await waitUntil(`the bell to show "${expected}"`, async () => (await bellCount(page)) === expected);
}

/** Finds `other` on the people screen and presses its add button. */
export async function requestContact(user, other) {
  const { page } = user;
  await openScreen(page, 'People');
  await page.getByRole('heading', { name: 'People', exact: true }).waitFor();
  await page.getByLabel('Search people').fill(other);
  const add = page.getByRole('button', { name: `Add ${other} as a contact`, exact: true });
  await add.click();
  // The add button shows a spinner while the request runs and is enabled again after it.
  await waitUntil(`the request to ${other} to finish`, () => add.isEnabled());
}

/** The row of a pending request on the contacts screen. */
export function pendingRequest(page, from) {
  return page.getByTestId('pending-request').filter({ hasText: from });
}

/** The row of a contact on the contacts screen. */
export function contactRow(page, name) {
  return page.getByTestId('contact').filter({ has: page.getByText(name, { exact: true }) });
}

/** Opens the contacts screen and accepts the request from `from`. */
export async function acceptRequest(user, from) {
  const { page } = user;
  await openScreen(page, 'Contacts');
  await pendingRequest(page, from).getByRole('button', { name: `Accept ${from}` }).click();
  await pendingRequest(page, from).waitFor({ state: 'detached' });
}

/** Makes `a` and `b` contacts through both pages: a asks, b sees the toast and accepts. */
export async function becomeContacts(a, b) {
  await requestContact(a, b.username);
  await toast(b.page, `New contact request from ${a.username}`).first().waitFor();
  await acceptRequest(b, a.username);
  await toast(a.page, 'Contact request accepted').first().waitFor();
}

/** Saves a PNG of what the page shows now into the screenshots' folder. */
export async function screenshot(page, name) {
  await mkdir(screensDir, { recursive: true });
  const file = path.join(screensDir, `${name}.png`);
  await page.screenshot({ path: file, animations: 'disabled' });
  return file;
}
