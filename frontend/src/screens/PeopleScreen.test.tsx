import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import type { SearchResult } from '../bridge/records';
import { useContactsStore } from '../stores/contactsStore';
import { deferred, installFakeRuntime, type Deferred, type FakeRuntime } from '../test/fakeRuntime';
import { contact } from '../test/records';
import { resetStores } from '../test/resetStores';
import { PeopleScreen } from './PeopleScreen';

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
});

const user = (id: string) => ({ id, username: `name-${id}`, email: `${id}@x.test`, online: false });

function answerWith(total: number) {
  fake.handle('SearchUsers', (_q, page) => ({ users: [user(`p${page}`)], total }));
}

describe('PeopleScreen pager', () => {
  it('41 results make 3 pages; Next is disabled on the last, Previous on the first', async () => {
    answerWith(41);
    render(<PeopleScreen />);
    expect(await screen.findByText('Page 1 of 3')).toBeInTheDocument();
    const prev = screen.getByRole('button', { name: 'Previous' });
    const next = screen.getByRole('button', { name: 'Next' });
    expect(prev).toBeDisabled();
    await userEvent.click(next);
    await userEvent.click(await screen.findByRole('button', { name: 'Next' }));
    expect(await screen.findByText('Page 3 of 3')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Next' })).toBeDisabled();
    expect(fake.callsOf('SearchUsers').map((a) => a[1])).toEqual([1, 2, 3]);
  });

  it('20 results make one page and no pager', async () => {
    answerWith(20);
    render(<PeopleScreen />);
    await screen.findByText('name-p1');
    expect(screen.queryByRole('navigation', { name: 'Pages' })).toBeNull();
  });

  it('typing on page 3 searches page 1 of the new query', async () => {
    answerWith(41);
    render(<PeopleScreen />);
    await userEvent.click(await screen.findByRole('button', { name: 'Next' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Next' }));
    await screen.findByText('Page 3 of 3');
    await userEvent.type(screen.getByPlaceholderText('Search by name or email...'), 'a');
    await waitFor(() => expect(fake.callsOf('SearchUsers').at(-1)).toEqual(['a', 1, 20]));
  });
});

describe('PeopleScreen search', () => {
  it('discards a result that arrives after a newer search started', async () => {
    const answers = new Map<string, Deferred<SearchResult>>();
    fake.handle('SearchUsers', (q) => {
      const d = deferred<SearchResult>();
      answers.set(q as string, d);
      return d.promise;
    });
    render(<PeopleScreen />);
    const field = screen.getByPlaceholderText('Search by name or email...');
    await userEvent.type(field, 'ab');
    answers.get('ab')!.resolve({ users: [user('new')], total: 1 });
    expect(await screen.findByText('name-new')).toBeInTheDocument();
    answers.get('a')!.resolve({ users: [user('old')], total: 1 });
    answers.get('')!.resolve({ users: [user('oldest')], total: 1 });
    await new Promise((r) => setTimeout(r, 0));
    expect(screen.queryByText('name-old')).toBeNull();
    expect(screen.queryByText('name-oldest')).toBeNull();
    expect(screen.getByText('name-new')).toBeInTheDocument();
  });

  it('a failed search shows "No users found"', async () => {
    fake.handle('SearchUsers', () => Promise.reject('API error 400: bad page'));
    render(<PeopleScreen />);
    expect(await screen.findByText('No users found')).toBeInTheDocument();
    expect(screen.getByText('Try a different search term.')).toBeInTheDocument();
  });

  it('a contact shows the check icon; the add button shows a spinner, then the check', async () => {
    fake.handle('SearchUsers', () => ({ users: [user('a'), user('b')], total: 2 }));
    useContactsStore.setState({ contacts: [contact('a')] });
    const request = deferred();
    fake
      .handle('SendContactRequest', () => request.promise)
      .handle('GetContacts', () => [contact('a'), contact('b')])
      .handle('GetPendingContacts', () => []);
    render(<PeopleScreen />);
    await screen.findByText('name-b');
    expect(screen.getAllByLabelText('Contact')).toHaveLength(1);
    expect(screen.queryByRole('button', { name: 'Add name-a as a contact' })).toBeNull();
    const add = screen.getByRole('button', { name: 'Add name-b as a contact' });
    await userEvent.click(add);
    expect(add).toBeDisabled();
    request.resolve(null);
    await waitFor(() => expect(screen.getAllByLabelText('Contact')).toHaveLength(2));
    expect(fake.callsOf('SendContactRequest')).toEqual([['b']]);
  });

  it('a failed request shows its text until the next request starts', async () => {
    fake.handle('SearchUsers', () => ({ users: [user('b')], total: 1 }));
    fake.handle('SendContactRequest', () => Promise.reject('API error 409: a relation exists'));
    render(<PeopleScreen />);
    const add = await screen.findByRole('button', { name: 'Add name-b as a contact' });
    await userEvent.click(add);
    expect(await screen.findByRole('alert')).toHaveTextContent('API error 409: a relation exists');
    const again = deferred();
    fake.handle('SendContactRequest', () => again.promise);
    await userEvent.click(add);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
