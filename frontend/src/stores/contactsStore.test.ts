import { beforeEach, describe, expect, it } from 'vitest';
import { deferred, installFakeRuntime, settle, type FakeRuntime } from '../test/fakeRuntime';
import { contact } from '../test/records';
import { resetStores } from '../test/resetStores';
import { useContactsStore } from './contactsStore';

const contacts = () => useContactsStore.getState();
let fake: FakeRuntime;

beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
});

describe('contactsStore', () => {
  it('fetchContacts loads both lists at the same time', async () => {
    const c = deferred();
    const p = deferred();
    fake.handle('GetContacts', () => c.promise).handle('GetPendingContacts', () => p.promise);
    const running = contacts().fetchContacts();
    expect(contacts().loading).toBe(true);
    // Both calls are out before either answers.
    expect(fake.calls.map((x) => x.name)).toEqual(['GetContacts', 'GetPendingContacts']);
    p.resolve([contact('p1')]);
    c.resolve(null);
    await running;
    expect(contacts()).toMatchObject({ contacts: [], pendingRequests: [contact('p1')], loading: false });
  });

  it('fetchContacts keeps the lists when either call fails', async () => {
    useContactsStore.setState({ contacts: [contact('a')], pendingRequests: [contact('b')] });
    fake.handle('GetContacts', () => [contact('x')]).handle('GetPendingContacts', () => Promise.reject('not authenticated'));
    await contacts().fetchContacts();
    expect(contacts()).toMatchObject({
      contacts: [contact('a')],
      pendingRequests: [contact('b')],
      loading: false,
      error: 'not authenticated',
    });
  });

  it('sendRequest fails with the text and leaves the lists', async () => {
    useContactsStore.setState({ contacts: [contact('a')] });
    fake.handle('SendContactRequest', () => Promise.reject('API error 409: already contacts'));
    await expect(contacts().sendRequest('a')).rejects.toBe('API error 409: already contacts');
    expect(contacts()).toMatchObject({ contacts: [contact('a')], error: 'API error 409: already contacts' });
    fake.handle('SendContactRequest', () => null);
    await expect(contacts().sendRequest('b')).resolves.toBeUndefined();
    expect(fake.callsOf('SendContactRequest')).toEqual([['a'], ['b']]);
  });

  it('acceptRequest removes every request of that user from the lists current when it answers', async () => {
    const answer = deferred();
    fake.handle('AcceptContactRequest', () => answer.promise);
    useContactsStore.setState({ pendingRequests: [contact('p1'), contact('p2'), contact('p1')] });
    const running = contacts().acceptRequest('p1');
    // A reload finishing while the call waits brings a new request; it must survive.
    useContactsStore.setState((s) => ({ pendingRequests: [...s.pendingRequests, contact('p3')] }));
    answer.resolve(null);
    await running;
    expect(contacts().pendingRequests).toEqual([contact('p2'), contact('p3')]);
    expect(contacts().contacts).toEqual([]);
  });

  it('acceptRequest and removeContact failures set the text and change nothing', async () => {
    useContactsStore.setState({ contacts: [contact('a')], pendingRequests: [contact('p')] });
    fake.handle('AcceptContactRequest', () => Promise.reject('no such request'));
    fake.handle('RemoveContact', () => Promise.reject('no such contact'));
    await contacts().acceptRequest('p');
    expect(contacts()).toMatchObject({ pendingRequests: [contact('p')], error: 'no such request' });
    await contacts().removeContact('a');
    expect(contacts()).toMatchObject({ contacts: [contact('a')], error: 'no such contact' });
  });

  it('removeContact removes by user ID from the current list', async () => {
    const answer = deferred();
    fake.handle('RemoveContact', () => answer.promise);
    useContactsStore.setState({ contacts: [contact('a'), contact('b')] });
    const running = contacts().removeContact('a');
    useContactsStore.setState((s) => ({ contacts: [...s.contacts, contact('c')] }));
    answer.resolve(null);
    await running;
    await settle();
    expect(contacts().contacts.map((c) => c.user_id)).toEqual(['b', 'c']);
  });
});
