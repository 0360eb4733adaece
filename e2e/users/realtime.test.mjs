// The realtime connection lost mid-session, as a dropped network would lose it (the service's
// test control ends it without a close frame): the page keeps answering the user, and what the
// service pushes reaches the page again once the client has reconnected by itself.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  acceptRequest,
  bell,
  openScreen,
  requestContact,
  signInThroughPage,
  startWorld,
  toast,
  userId,
  waitForBell,
  waitUntil,
} from './steps.mjs';

describe('the realtime connection dropped mid-session', () => {
  let world;
  let ann;
  let bob;
  let cat;

  /** Drops `user`'s realtime connections on the service; resolves once the client is back. */
  async function dropAndWaitForReconnect(user, { refuseFirst = 0 } = {}) {
    const id = await userId(world.service, user.username);
    if (refuseFirst) await world.service.api('POST', '/__test/refuse-upgrades', { body: { count: refuseFirst } });
    const from = user.events.seen.length;
    const { dropped } = await world.service.api('POST', '/__test/drop-connections', { body: { user_id: id } });
    assert.equal(dropped, 1);
    await user.events.next('ws-disconnected', from);
    return async () => {
      await user.events.next('ws-connected', from);
      await waitUntil(`${user.username} online again`, async () => {
        const state = await world.service.api('GET', '/__test/state');
        return state.connections[id] === 1;
      });
    };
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

  test('after a drop the page answers, and a contact request toast arrives after the reconnect', async () => {
    const reconnected = await dropAndWaitForReconnect(ann);

    // Whatever the state of the realtime channel, the operations answer.
    await openScreen(ann.page, 'People');
    await ann.page.getByLabel('Search people').fill('bob');
    await ann.page.getByTestId('person').filter({ has: ann.page.getByText('bob', { exact: true }) }).waitFor();
    await openScreen(ann.page, 'Notifications');
    await ann.page.getByText('0 total', { exact: true }).waitFor();

    await reconnected();
    await requestContact(bob, 'ann');
    await toast(ann.page, 'New contact request from bob').waitFor();
    await waitForBell(ann.page, '1');
    await ann.page.getByText('1 total, 1 unread').waitFor();

    await acceptRequest(ann, 'bob');
    await toast(bob.page, 'Contact request accepted').waitFor();
  });

  test('a client refused once on reconnecting keeps trying and hears events again', async () => {
    const reconnected = await dropAndWaitForReconnect(ann, { refuseFirst: 1 });
    // The contacts screen loads afresh when it is opened again.
    await openScreen(ann.page, 'Dashboard');
    await openScreen(ann.page, 'Contacts');
    await ann.page.getByText('All Contacts (1)').waitFor();

    await reconnected();
    await requestContact(cat, 'ann');
    await toast(ann.page, 'New contact request from cat').waitFor();
    await waitForBell(ann.page, '2');
    assert.ok(await bell(ann.page).isVisible());
  });

  test('both sides dropped at once: both hear each other again', async () => {
    const annBack = await dropAndWaitForReconnect(ann);
    const catBack = await dropAndWaitForReconnect(cat);
    await annBack();
    await catBack();
    await acceptRequest(ann, 'cat');
    await toast(cat.page, 'Contact request accepted').waitFor();
    await openScreen(cat.page, 'Contacts');
    await cat.page.getByText('All Contacts (1)').waitFor();
  });

  test('nothing went wrong in any page', () => {
    for (const user of [ann, bob, cat]) assert.deepEqual(user.errors, [], user.username);
  });
});
