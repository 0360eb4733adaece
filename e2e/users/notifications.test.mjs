// Notifications as they arrive from other people's actions: the bell's count, the header's
// popup, marking one read and all read (in the popup and on the notifications screen); and
// renaming oneself on the profile screen, seen by the other user too.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  accountFor,
  becomeContacts,
  bell,
  bellCount,
  contactRow,
  openScreen,
  requestContact,
  signInThroughPage,
  startWorld,
  toast,
  userId,
  waitForBell,
  waitUntil,
} from './steps.mjs';

describe('notifications and the profile', () => {
  let world;
  let ann;
  let bob;
  let cat;

  /** A user who only exists on the service and asks `to` to be a contact (from another machine). */
  async function requestFromElsewhere(name, to) {
    const account = accountFor(name);
    const { access_token: token } = await world.service.api('POST', '/api/v1/auth/register', { body: account });
    await world.service.api('POST', `/api/v1/contacts/${await userId(world.service, to)}`, { token });
  }

  before(async () => {
    world = await startWorld();
    ann = await world.addUser('ann', { register: true });
    bob = await world.addUser('bob', { register: true });
    cat = await world.addUser('cat', { register: true });
    for (const user of [ann, bob, cat]) await signInThroughPage(user);
  });
  after(async () => {
    await world?.stop();
  });

  test('the bell counts what arrives; the popup marks one read', async () => {
    const { page } = ann;
    assert.equal(await bellCount(page), '');
    await requestContact(cat, 'ann');
    await becomeContacts(ann, bob);
    await requestFromElsewhere('dan', 'ann');
    await waitForBell(page, '3');

    await bell(page).click();
    const popup = page.getByRole('dialog', { name: 'Notifications' });
    const rows = popup.getByTestId('popup-row');
    await waitUntil('three rows in the popup', async () => (await rows.count()) === 3);
    // Newest first, each unread with its dot.
    const texts = await rows.allTextContents();
    assert.match(texts[0], /^New contact requestdan wants to connect with you/);
    assert.match(texts[1], /^Contact request acceptedbob accepted your contact request/);
    assert.match(texts[2], /^New contact requestcat wants to connect with you/);
    assert.equal(await popup.getByTestId('unread-dot').count(), 3);

    await rows.filter({ hasText: 'cat wants to connect with you' }).click();
    await waitForBell(page, '2');
    await waitUntil('two unread dots', async () => (await popup.getByTestId('unread-dot').count()) === 2);
    assert.equal(await rows.filter({ hasText: 'cat wants' }).getByTestId('unread-dot').count(), 0);
    // The popup stays open after a row is pressed; "View all" closes it and opens the screen.
    assert.ok(await popup.isVisible());
    await popup.getByRole('button', { name: 'View all' }).click();
    await popup.waitFor({ state: 'detached' });
    await page.getByRole('heading', { name: 'Notifications', exact: true }).waitFor();
  });

  test('the notifications screen marks one read, then all', async () => {
    const { page } = ann;
    await page.getByText('3 total, 2 unread').waitFor();
    const cards = page.getByTestId('notification-card');
    assert.equal(await cards.count(), 3);

    await cards.filter({ hasText: 'dan wants to connect with you' }).click();
    await page.getByText('3 total, 1 unread').waitFor();
    await waitForBell(page, '1');

    await page.getByRole('button', { name: 'Mark all read' }).click();
    await page.getByText('3 total', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Mark all read' }).waitFor({ state: 'detached' });
    await waitForBell(page, '');
    // Pressing a read card changes nothing.
    await cards.first().click();
    await page.getByText('3 total', { exact: true }).waitFor();
  });

  test('"Mark all read" in the popup, and "9+" above nine', async () => {
    const { page } = ann;
    for (const name of ['eve', 'fay', 'gus', 'hal', 'ivy', 'jon', 'kim', 'lou', 'max', 'ned']) {
      await requestFromElsewhere(name, 'ann');
    }
    await waitForBell(page, '9+');
    await bell(page).click();
    const popup = page.getByRole('dialog', { name: 'Notifications' });
    // The popup lists the newest ten; the screen lists all thirteen.
    await waitUntil('ten rows', async () => (await popup.getByTestId('popup-row').count()) === 10);
    await page.getByText('13 total, 10 unread').waitFor();

    await popup.getByRole('button', { name: 'Mark all read' }).click();
    await waitForBell(page, '');
    await page.getByText('13 total', { exact: true }).waitFor();
    await waitUntil('no unread dot', async () => (await popup.getByTestId('unread-dot').count()) === 0);
    assert.equal(await popup.getByRole('button', { name: 'Mark all read' }).count(), 0);
    await bell(page).click();
    await popup.waitFor({ state: 'detached' });
  });

  test('renaming on the profile screen', async () => {
    const { page } = ann;
    await openScreen(page, 'Profile');
    const field = page.getByLabel('Username');
    const save = page.getByRole('button', { name: 'Save Changes' });
    await page.getByText('Edit Profile').waitFor();
    assert.equal(await field.inputValue(), 'ann');
    assert.ok(await save.isDisabled());

    // A name the client refuses: the error toast, and the field keeps the text.
    await field.fill('A');
    await save.click();
    await toast(page, 'username must be 2-50 characters').waitFor();
    assert.equal(await field.inputValue(), 'A');

    await field.fill('Ann Smith');
    await save.click();
    await toast(page, 'Profile updated successfully').waitFor();
    await page.getByRole('button', { name: 'Saved!' }).waitFor();
    // Then back to "Save Changes", disabled since the field holds the name now.
    await save.waitFor();
    assert.ok(await save.isDisabled());
    await page.getByText('Ann Smith', { exact: true }).first().waitFor();
    await waitUntil('the header avatar to show AS', async () =>
      (await page.getByRole('button', { name: 'User menu' }).textContent()).includes('AS'),
    );

    // The other user sees the new name.
    await openScreen(bob.page, 'Dashboard');
    await openScreen(bob.page, 'Contacts');
    await contactRow(bob.page, 'Ann Smith').waitFor();
  });

  test('nothing went wrong in any page', () => {
    for (const user of [ann, bob, cat]) assert.deepEqual(user.errors, [], user.username);
  });
});
