// Accounts, as two people meet the client: both register through the page's form; a wrong
// password shows the service's refusal; signing out and in again; and the browser sign-in,
// completed on the stand-in's sign-in page in a second browser tab, or abandoned with Cancel.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { openScreen, registerThroughPage, signInThroughPage, signOut, startWorld } from './steps.mjs';

describe('accounts through the page', () => {
  let world;
  let ann;
  let bob;

  before(async () => {
    world = await startWorld();
    ann = await world.addUser('ann');
    bob = await world.addUser('bob');
  });
  after(async () => {
    await world?.stop();
  });

  test('both users register through the form and see their own name', async () => {
    await registerThroughPage(ann);
    await registerThroughPage(bob);
    for (const user of [ann, bob]) {
      await openScreen(user.page, 'Profile');
      await user.page.getByRole('heading', { name: 'Profile', exact: true }).waitFor();
      // The profile card shows the name over the e-mail address the user typed.
      await user.page.getByText(user.account.email, { exact: true }).first().waitFor();
      assert.equal(await user.page.getByLabel('Username').inputValue(), user.username);
    }
    // Each sees the other among the people on the dashboard.
    await openScreen(ann.page, 'Dashboard');
    await ann.page.getByText('People on Tamrok').waitFor();
    await ann.page.getByRole('button', { name: /bob/ }).waitFor();
  });

  test('registering an e-mail address that is taken shows the refusal', async () => {
    await signOut(bob);
    const { page } = bob;
    await page.getByRole('button', { name: 'Sign up' }).click();
    await page.getByLabel('Username').fill('bob2');
    await page.getByLabel('Email').fill(ann.account.email);
    await page.getByLabel('Password').fill('another-password');
    await page.getByRole('button', { name: 'Create account' }).click();
    await page
      .getByRole('alert')
      .filter({ hasText: 'API error 409: an account with this email already exists' })
      .waitFor();
    await page.getByRole('button', { name: 'Dismiss' }).click();
    await page.getByRole('alert').waitFor({ state: 'detached' });
    // The footer leads back to the sign-in form.
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.getByRole('heading', { name: 'Welcome back', exact: true }).waitFor();
    await signInThroughPage(bob);
  });

  test('a wrong password shows the service\'s text; sign-out and sign-in again', async () => {
    await signOut(ann);
    const { page } = ann;
    await signInThroughPage(ann, 'not-the-password');
    await page.getByRole('alert').filter({ hasText: 'API error 401: invalid email or password' }).waitFor();
    assert.ok(await page.getByRole('heading', { name: 'Welcome back', exact: true }).isVisible());
    // The fields keep what was typed; a second attempt with the right password goes in.
    assert.equal(await page.getByLabel('Email').inputValue(), ann.account.email);
    await signInThroughPage(ann);
    await page.getByText("Welcome back — here's what's happening.").waitFor();

    // Signed out, the page is back on the sign-in form; the profile is gone with the session.
    await signOut(ann);
    await page.getByText('Sign in to your Tamrok account').waitFor();
    await signInThroughPage(ann);
    await openScreen(page, 'Profile');
    await page.getByRole('heading', { name: 'Profile', exact: true }).waitFor();
    assert.equal(await page.getByLabel('Username').inputValue(), 'ann');
  });

  test('browser sign-in: the shell opens the address, the sign-in page completes it', async () => {
    await signOut(ann);
    const { page, events } = ann;
    const before = events.seen.length;
    await page.getByRole('button', { name: 'Sign in with Google' }).click();
    await page.getByText('Opening browser...').waitFor();
    assert.ok(await page.getByRole('button', { name: 'Sign in', exact: true }).isDisabled());

    // The devhost opens nothing itself; it reports the address the process asked to open.
    const address = await events.next('devhost.openURL', before);
    assert.match(address, new RegExp(`^${world.service.url}/signin/browser\\?state=`));

    // The person completes the sign-in in "the system browser": a second tab.
    const browserTab = await world.browser.context.newPage();
    await browserTab.goto(address);
    await browserTab.getByText('Signed in to Tamrok').waitFor();
    await browserTab.getByText('Signed in as Demo User.').waitFor();
    await browserTab.close();

    // The page's poll picks the sign-in up and shows the dashboard of that account.
    await page.getByRole('heading', { name: 'Dashboard', exact: true }).waitFor();
    await openScreen(page, 'Profile');
    await page.getByRole('heading', { name: 'Profile', exact: true }).waitFor();
    assert.equal(await page.getByLabel('Username').inputValue(), 'Demo User');
    await page.getByText('demo@tamrok.test', { exact: true }).first().waitFor();
  });

  test('browser sign-in abandoned with Cancel: the form is usable again', async () => {
    await signOut(ann);
    const { page, events } = ann;
    const before = events.seen.length;
    await page.getByRole('button', { name: 'Sign in with Google' }).click();
    await page.getByText('Opening browser...').waitFor();
    await events.next('devhost.openURL', before);

    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('button', { name: 'Sign in with Google' }).waitFor();
    assert.ok(await page.getByRole('button', { name: 'Sign in with Google' }).isEnabled());
    assert.ok(await page.getByRole('button', { name: 'Sign in', exact: true }).isEnabled());
    assert.equal(await page.getByRole('button', { name: 'Cancel' }).count(), 0);
    assert.equal(await page.getByRole('alert').count(), 0);

    // The e-mail sign-in works right after.
    await signInThroughPage(ann);
    await openScreen(page, 'Profile');
    await page.getByRole('heading', { name: 'Profile', exact: true }).waitFor();
    assert.equal(await page.getByLabel('Username').inputValue(), 'ann');
  });

  test('nothing went wrong in either page', () => {
    assert.deepEqual(ann.errors, []);
    assert.deepEqual(bob.errors, []);
  });
});
