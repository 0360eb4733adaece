import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { useAuthStore } from '../../stores/authStore';
import { useNavigationStore } from '../../stores/navigationStore';
import { useNotificationStore } from '../../stores/notificationStore';
import { settle, type FakeRuntime } from '../../test/fakeRuntime';
import { useTransferLedgerStore } from '../../stores/transferLedgerStore';
import { entry, notification } from '../../test/records';
import { resetStores } from '../../test/resetStores';
import { installSignedInRuntime } from '../../test/signedInRuntime';
import { bellCount, bellName, Header } from './Header';

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installSignedInRuntime();
});

/** Renders the header once its own fetch has answered with `items`. */
async function renderHeader(items = [] as ReturnType<typeof notification>[], unread = 0) {
  fake.handle('GetNotifications', () => ({ notifications: items, unread, total: items.length }));
  const view = render(<Header onMenuClick={() => {}} />);
  await act(settle);
  return view;
}

describe('Header bell', () => {
  it.each([
    [1, '1'],
    [9, '9'],
    [10, '9+'],
    [120, '9+'],
  ])('%d unread reads %s', (unread, text) => {
    expect(bellCount(unread)).toBe(text);
  });

  it.each([
    [0, 'Notifications'],
    [3, 'Notifications, 3 unread'],
    [12, 'Notifications, 9+ unread'],
  ])('with %d unread the bell is named %s', (unread, name) => {
    expect(bellName(unread)).toBe(name);
  });

  it('names the bell with the count it shows, so its name holds its visible text', async () => {
    await renderHeader([notification('a')], 3);
    const bell = screen.getByRole('button', { name: 'Notifications, 3 unread' });
    expect(bell).toHaveTextContent('3');
    expect(screen.getByRole('button', { name: 'Open menu' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'User menu of User' })).toHaveAttribute('aria-haspopup', 'menu');
  });

  it('fetches when mounted and shows the count only while unread is above 0', async () => {
    await renderHeader([notification('a')], 10);
    expect(fake.callsOf('GetNotifications')).toEqual([[1, 50]]);
    expect(screen.getByTestId('bell-count')).toHaveTextContent('9+');
    act(() => useNotificationStore.setState({ unread: 0 }));
    expect(screen.queryByTestId('bell-count')).toBeNull();
  });
});

describe('Header notification popup', () => {
  const many = Array.from({ length: 25 }, (_, i) => notification(`n${i}`, i >= 3));

  it('lists the first 10 and keeps open when a row is pressed', async () => {
    const user = userEvent.setup();
    fake.handle('MarkNotificationRead', () => null);
    await renderHeader(many, 3);
    await user.click(screen.getByRole('button', { name: /^Notifications/ }));
    const popup = screen.getByRole('dialog', { name: 'Notifications' });
    const rows = within(popup).getAllByTestId('popup-row');
    expect(rows).toHaveLength(10);
    expect(within(popup).getAllByTestId('unread-dot')).toHaveLength(3);

    await user.click(rows[0]); // unread
    await user.click(rows[5]); // read: nothing
    await act(settle);
    expect(fake.callsOf('MarkNotificationRead')).toEqual([['n0']]);
    expect(useNotificationStore.getState().unread).toBe(2);
    expect(screen.getByRole('dialog', { name: 'Notifications' })).toBeInTheDocument();
    expect(within(popup).getAllByTestId('unread-dot')).toHaveLength(2);
  });

  it('"Mark all read" is offered only while something is unread', async () => {
    const user = userEvent.setup();
    fake.handle('MarkAllNotificationsRead', () => null);
    await renderHeader(many.slice(0, 4), 1);
    await user.click(screen.getByRole('button', { name: /^Notifications/ }));
    await user.click(screen.getByRole('button', { name: 'Mark all read' }));
    await act(settle);
    expect(fake.callsOf('MarkAllNotificationsRead')).toEqual([[]]);
    expect(screen.queryByRole('button', { name: 'Mark all read' })).toBeNull();
    expect(screen.queryByTestId('unread-dot')).toBeNull();
  });

  it('a failed marking leaves the popup as it was', async () => {
    const user = userEvent.setup();
    fake.handle('MarkNotificationRead', () => Promise.reject('boom'));
    await renderHeader([notification('a')], 1);
    await user.click(screen.getByRole('button', { name: /^Notifications/ }));
    await user.click(screen.getByTestId('popup-row'));
    await act(settle);
    expect(screen.getByTestId('unread-dot')).toBeInTheDocument();
    expect(useNotificationStore.getState().unread).toBe(1);
  });

  it('"View all" closes the popup and opens the notifications screen; empty reads "No notifications"', async () => {
    const user = userEvent.setup();
    await renderHeader([], 0);
    await user.click(screen.getByRole('button', { name: /^Notifications/ }));
    expect(screen.getByText('No notifications')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'View all' }));
    expect(useNotificationStore.getState().popupOpen).toBe(false);
    expect(useNavigationStore.getState().page).toBe('notifications');
  });
});

describe('Header user menu', () => {
  it('shows "U" without a profile and the initials with one', async () => {
    await renderHeader();
    expect(screen.getByLabelText('User')).toHaveTextContent('U');
    act(() => useAuthStore.setState({ profile: { id: 'u1', username: 'blue fox', email: '', online: true } }));
    expect(screen.getByLabelText('blue fox')).toHaveTextContent('BF');
  });

  it('opens independently of the popup; "Profile" navigates and closes the menu', async () => {
    const user = userEvent.setup();
    await renderHeader();
    await user.click(screen.getByRole('button', { name: /^Notifications/ }));
    await user.click(screen.getByRole('button', { name: /^User menu/ }));
    expect(screen.getByRole('menu')).toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: 'Notifications' })).toBeInTheDocument();
    await user.click(screen.getByRole('menuitem', { name: 'Profile' }));
    expect(useNavigationStore.getState().page).toBe('profile');
  });

  it('"Sign out" waits for the sign-out, then navigates to login', async () => {
    const user = userEvent.setup();
    useAuthStore.setState({ user: { user_id: 'u1' } });
    await renderHeader();
    await user.click(screen.getByRole('button', { name: /^User menu/ }));
    await user.click(screen.getByRole('menuitem', { name: 'Sign out' }));
    await act(settle);
    expect(fake.callsOf('Logout')).toEqual([[]]);
    expect(useAuthStore.getState().user).toBeNull();
    expect(useNavigationStore.getState().page).toBe('login');
  });

  it('with transfers running, "Sign out" asks first: staying keeps the session, confirming signs out', async () => {
    const user = userEvent.setup();
    useAuthStore.setState({ user: { user_id: 'u1' } });
    for (const [id, state] of [['up', 'uploading'], ['down', 'downloading'], ['peer', 'peer-uploading']] as const) {
      useTransferLedgerStore.getState().applyUpdate(entry(id, { state }));
    }
    await renderHeader();
    const menuButton = screen.getByRole('button', { name: /^User menu/ });
    await user.click(menuButton);
    await user.click(screen.getByRole('menuitem', { name: 'Sign out' }));
    const dialog = screen.getByRole('dialog', { name: 'Sign out?' });
    expect(within(dialog).getByTestId('sign-out-question')).toHaveTextContent('2 transfers are running. Sign out anyway?');
    expect(document.activeElement).toHaveTextContent('Stay signed in');
    await user.keyboard('{Enter}');
    expect(screen.queryByRole('dialog', { name: 'Sign out?' })).toBeNull();
    expect(document.activeElement).toBe(menuButton);
    expect(fake.callsOf('Logout')).toEqual([]);

    await user.click(menuButton);
    await user.click(screen.getByRole('menuitem', { name: 'Sign out' }));
    await user.click(within(screen.getByRole('dialog', { name: 'Sign out?' })).getByRole('button', { name: 'Sign out' }));
    await act(settle);
    expect(fake.callsOf('Logout')).toEqual([[]]);
    expect(useNavigationStore.getState().page).toBe('login');
  });
});
