// Every screen of the page renders in headless Chromium through tamrok-devhost against the
// stand-in service, after a sign-in through the page, without a console error.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  connect,
  hasOperation,
  launchBrowser,
  openPage,
  openScreen,
  register,
  signIn,
  startClient,
  startService,
} from './screensHarness.mjs';

describe('page screens in a browser', () => {
  let service;
  let client;
  let browser;
  let ann;
  let bob;
  let ready = false;

  before(async () => {
    service = await startService();
    client = await startClient(service);
    ready = await hasOperation(client, 'Login', 'nobody@tamrok.test', 'x');
    if (!ready) return;
    ann = await register(service, 'ann');
    bob = await register(service, 'bob');
    await connect(service, ann, bob);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await client?.stop();
    await service?.stop();
  });

  test('sign-in, then every screen', async (t) => {
    if (!ready) return t.skip('this devhost has no session operations yet');
    const { page, errors } = await openPage(browser, client);

    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
    await page.getByRole('button', { name: 'Sign up' }).click();
    await page.getByRole('heading', { name: 'Create account' }).waitFor();
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();

    // A refusal first: its text is the service's, shown unchanged.
    await page.getByLabel('Email').fill(ann.email);
    await page.getByLabel('Password').fill('wrong-password');
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.getByRole('alert').filter({ hasText: 'invalid email or password' }).waitFor();
    await page.getByRole('button', { name: 'Dismiss' }).click();
    // The refusal reaches the console of no one: only what the page itself logs would count.
    await signIn(page, ann);

    await page.getByText('Welcome back — here\'s what\'s happening.').waitFor();
    await page.getByText('People on Tamrok').waitFor();

    await openScreen(page, 'People');
    await page.getByPlaceholder('Search by name or email...').fill('bo');
    await page.getByText('bob', { exact: true }).waitFor();

    await openScreen(page, 'Contacts');
    await page.getByText('All Contacts (1)').waitFor();

    await openScreen(page, 'Incoming');
    await page.getByText('No incoming transfers').waitFor();

    await openScreen(page, 'Notifications');
    await page.getByRole('heading', { name: 'Notifications' }).waitFor();

    await openScreen(page, 'History');
    await page.getByText('Your transfer history will appear here.').waitFor();

    await openScreen(page, 'Profile');
    await page.getByText('Edit Profile').waitFor();
    assert.equal(await page.getByLabel('Username').inputValue(), 'ann');

    await openScreen(page, 'Contacts');
    await page.getByRole('button', { name: /^bob/ }).click();
    await page.getByRole('heading', { name: 'Send File' }).waitFor();
    await page.getByText('Drop files or folders here').waitFor();

    assert.deepEqual(errors, []);
  });
});
