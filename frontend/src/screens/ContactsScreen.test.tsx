import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useContactsStore } from '../stores/contactsStore';
import { useNavigationStore } from '../stores/navigationStore';
import { installFakeRuntime, type FakeRuntime } from '../test/fakeRuntime';
import { contact } from '../test/records';
import { resetStores } from '../test/resetStores';
import { ContactsScreen } from './ContactsScreen';

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
  fake
    .handle('GetContacts', () => [contact('a', 'ann'), contact('b', 'bob')])
    .handle('GetPendingContacts', () => [contact('c', 'cy'), contact('d', 'di')])
    .handle('AcceptContactRequest', () => null)
    .handle('RemoveContact', () => null);
});
afterEach(() => vi.restoreAllMocks());

describe('ContactsScreen', () => {
  it('accepts with the check and declines with the X through RemoveContact', async () => {
    render(<ContactsScreen />);
    expect(await screen.findByText('Pending Requests (2)')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Accept cy' }));
    await userEvent.click(screen.getByRole('button', { name: 'Decline di' }));
    await waitFor(() => expect(screen.queryByText('Pending Requests (0)')).toBeNull());
    expect(screen.queryByText(/Pending Requests/)).toBeNull();
    expect(fake.callsOf('AcceptContactRequest')).toEqual([['c']]);
    expect(fake.callsOf('RemoveContact')).toEqual([['d']]);
  });

  it('removes a contact only after the confirmation', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    render(<ContactsScreen />);
    await screen.findByText('All Contacts (2)');
    const [removeAnn] = screen.getAllByRole('button', { name: /^Remove contact / });
    await userEvent.click(removeAnn);
    expect(confirm).toHaveBeenLastCalledWith('Remove ann from contacts?');
    expect(fake.callsOf('RemoveContact')).toEqual([]);
    await userEvent.click(removeAnn);
    await waitFor(() => expect(screen.getByText('All Contacts (1)')).toBeInTheDocument());
    expect(fake.callsOf('RemoveContact')).toEqual([['a']]);
  });

  it('without contacts offers "Find People"; a contact opens the send screen', async () => {
    fake.handle('GetContacts', () => []).handle('GetPendingContacts', () => []);
    render(<ContactsScreen />);
    await userEvent.click(await screen.findByRole('button', { name: 'Find People' }));
    expect(useNavigationStore.getState().page).toBe('people');

    act(() => useContactsStore.setState({ contacts: [contact('a', 'ann')] }));
    await userEvent.click(await screen.findByRole('button', { name: /^ann/ }));
    expect(useNavigationStore.getState()).toMatchObject({ page: 'transfer', params: { userId: 'a' } });
  });
});
