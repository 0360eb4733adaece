// Contacts between people, each at their own client: searching people, a contact request and
// the toast it raises on the other side, accepting it, declining another, and removing a contact
// after the page's confirmation.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  acceptRequest,
  contactRow,
  openScreen,
  pendingRequest,
  requestContact,
  signInThroughPage,
  startWorld,
  toast,
  waitUntil,
} from './steps.mjs';

/** The name of the sidebar's "Incoming" entry, which carries the pending requests' count. */
async function incomingEntryText(page) {
  const entry = page.locator('nav').first().getByRole('button', { name: /^Incoming(,|$)/ });
  return /"(.*)"/.exec(await entry.ariaSnapshot())[1];
}

/** A person's card on the people screen, by exact name. */
function personCard(page, name) {
  return page.getByTestId('person').filter({ has: page.getByText(name, { exact: true }) });
}

describe('contacts between two clients', () => {
  let world;
  let ann;
  let bob;
  let cat;

  before(async () => {
    world = await startWorld();
    ann = await world.addUser('ann', { register: true });
    bob = await world.addUser('bob', { register: true });
    cat = await world.addUser('cat', { register: true });
    await world.service.api('POST', '/api/v1/auth/register', {
      body: { username: 'bobcat', email: 'bc@tamrok.test', password: 'pw-bobcat-123' },
    });
    for (const user of [ann, bob, cat]) await signInThroughPage(user);
  });
  after(async () => {
    await world?.stop();
  });

  test('search by name and by e-mail address', async () => {
    const { page } = ann;
    await openScreen(page, 'People');
    const people = page.getByTestId('person');
    let last = [];
    const expectPeople = async (query, expected) => {
      await page.getByLabel('Search people').fill(query);
      await waitUntil(`"${query}" to find ${expected.join(', ') || 'nobody'}; last seen ${JSON.stringify(last)}`, async () => {
        // Each card reads: the avatar's initials, the name, then "Online" or "Offline".
        last = (await people.allInnerTexts()).map((t) => t.split('\n').map((l) => l.trim()).filter(Boolean).at(-2)).sort();
        return last.join() === expected.join();
      });
    };

    await expectPeople('bob', ['bob', 'bobcat']);
    // The search also matches the e-mail address, and leaves the searching user out.
    await expectPeople('bc@tamrok', ['bobcat']);
    await expectPeople('ann', []);
    await page.getByText('No users found').waitFor();
    await page.getByText('Try a different search term.').waitFor();
    // Everyone with a realtime connection shows as online.
    await expectPeople('cat', ['bobcat', 'cat']);
    await personCard(page, 'cat').getByText('Online').waitFor();
    await personCard(page, 'bobcat').getByText('Offline').waitFor();
  });

  test('a request raises a toast on the other side and is accepted', async () => {
    await requestContact(ann, 'bob');
    assert.equal(await ann.page.getByRole('alert').count(), 0);

    await toast(bob.page, 'New contact request from ann').waitFor();
    await waitUntil('the sidebar count of one request', async () => (await incomingEntryText(bob.page)) === 'Incoming, 1 new');

    await openScreen(bob.page, 'Contacts');
    await bob.page.getByText('Pending Requests (1)').waitFor();
    await pendingRequest(bob.page, 'ann').getByText('Wants to connect').waitFor();
    await acceptRequest(bob, 'ann');
    await bob.page.getByText('Pending Requests').waitFor({ state: 'detached' });
    assert.equal(await incomingEntryText(bob.page), 'Incoming');

    // The requester hears of it at once; both lists hold the other.
    await toast(ann.page, 'Contact request accepted').waitFor();
    await openScreen(ann.page, 'Contacts');
    await ann.page.getByText('All Contacts (1)').waitFor();
    await contactRow(ann.page, 'bob').waitFor();
    await openScreen(bob.page, 'Dashboard');
    await openScreen(bob.page, 'Contacts');
    await bob.page.getByText('All Contacts (1)').waitFor();
    await contactRow(bob.page, 'ann').waitFor();

    // On the people screen a contact has the check mark instead of the add button.
    await openScreen(ann.page, 'People');
    await ann.page.getByLabel('Search people').fill('bob');
    const bobCard = personCard(ann.page, 'bob');
    await bobCard.getByLabel('Contact', { exact: true }).waitFor();
    assert.equal(await bobCard.getByRole('button', { name: /Add bob/ }).count(), 0);
  });

  test('a declined request leaves no contact and may be asked again', async () => {
    await requestContact(cat, 'ann');
    await toast(ann.page, 'New contact request from cat').waitFor();
    await openScreen(ann.page, 'Contacts');
    await pendingRequest(ann.page, 'cat').getByRole('button', { name: 'Decline cat' }).click();
    await pendingRequest(ann.page, 'cat').waitFor({ state: 'detached' });

    // Gone for good: a fresh visit lists no request and no contact "cat".
    await openScreen(ann.page, 'Dashboard');
    await openScreen(ann.page, 'Contacts');
    await ann.page.getByText('All Contacts (1)').waitFor();
    assert.equal(await pendingRequest(ann.page, 'cat').count(), 0);
    assert.equal(await contactRow(ann.page, 'cat').count(), 0);
    await openScreen(cat.page, 'Contacts');
    await cat.page.getByText('All Contacts (0)').waitFor();
    await cat.page.getByText('No contacts yet').waitFor();

    // The relation is gone on the service too: asking again is not refused.
    await requestContact(cat, 'ann');
    assert.equal(await cat.page.getByRole('alert').count(), 0);
    await toast(ann.page, 'New contact request from cat').nth(0).waitFor();
    await openScreen(ann.page, 'Dashboard');
    await openScreen(ann.page, 'Contacts');
    await ann.page.getByText('Pending Requests (1)').waitFor();
  });

  test('a second request to the same person shows the refusal on the people screen', async () => {
    await requestContact(cat, 'ann');
    await cat.page.getByRole('alert').filter({ hasText: 'API error 409:' }).waitFor();
  });

  test('removing a contact asks first; declining the question keeps it', async () => {
    const { page } = ann;
    await openScreen(page, 'Contacts');
    const row = contactRow(page, 'bob');
    const questions = [];
    const answer = (accept) =>
      page.once('dialog', async (dialog) => {
        questions.push(dialog.message());
        await (accept ? dialog.accept() : dialog.dismiss());
      });

    answer(false);
    await row.hover();
    await row.getByRole('button', { name: 'Remove contact' }).click();
    await waitUntil('the question', () => questions.length === 1);
    assert.equal(questions[0], 'Remove bob from contacts?');
    await page.getByText('All Contacts (1)').waitFor();
    assert.equal(await row.count(), 1);

    answer(true);
    await row.hover();
    await row.getByRole('button', { name: 'Remove contact' }).click();
    await page.getByText('All Contacts (0)').waitFor();
    await page.getByText('No contacts yet').waitFor();
    assert.deepEqual(questions, ['Remove bob from contacts?', 'Remove bob from contacts?']);

    // The other side no longer lists ann either.
    await openScreen(bob.page, 'Dashboard');
    await openScreen(bob.page, 'Contacts');
    await bob.page.getByText('All Contacts (0)').waitFor();
  });

  test('nothing went wrong in any page', () => {
    for (const user of [ann, bob, cat]) assert.deepEqual(user.errors, [], user.username);
  });
});
