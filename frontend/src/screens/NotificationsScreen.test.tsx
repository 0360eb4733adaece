import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { notificationDisc } from '../components/NotificationCard';
import { installFakeRuntime, type FakeRuntime } from '../test/fakeRuntime';
import { notification } from '../test/records';
import { resetStores } from '../test/resetStores';
import { NotificationsScreen, notificationsSubtitle } from './NotificationsScreen';

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
});

describe('NotificationsScreen', () => {
  it('marks an unread card read when pressed, a read one not; "Mark all read" goes with the last unread', async () => {
    fake
      .handle('GetNotifications', () => ({ notifications: [notification('n1'), notification('n2', true)], unread: 1, total: 12 }))
      .handle('MarkNotificationRead', () => null);
    render(<NotificationsScreen />);
    expect(await screen.findByText('12 total, 1 unread')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Mark all read' })).toBeInTheDocument();
    const [unread, read] = screen.getAllByTestId('notification-card');
    await userEvent.click(read);
    expect(fake.callsOf('MarkNotificationRead')).toEqual([]);
    await userEvent.click(unread);
    await waitFor(() => expect(screen.getByText('12 total')).toBeInTheDocument());
    expect(fake.callsOf('MarkNotificationRead')).toEqual([['n1']]);
    expect(screen.queryByRole('button', { name: 'Mark all read' })).toBeNull();
  });

  it('says so when there are none', async () => {
    fake.handle('GetNotifications', () => ({ notifications: [], unread: 0, total: 0 }));
    render(<NotificationsScreen />);
    expect(await screen.findByText('No notifications yet')).toBeInTheDocument();
  });

  it.each([
    [12, 3, '12 total, 3 unread'],
    [12, 0, '12 total'],
  ])('%d total and %d unread read %s', (total, unread, text) => {
    expect(notificationsSubtitle(total, unread)).toBe(text);
  });

  it.each([
    ['contact_request', 'bg-emerald-500'],
    ['contact_accepted', 'bg-emerald-500'],
    ['transfer_received', 'bg-blue-500'],
    ['transfer_completed', 'bg-blue-500'],
    ['transfer_declined', 'bg-red-500'],
    ['transfer_cancelled', 'bg-red-500'],
    ['system', 'bg-orange-500'],
  ])('type %s has the %s disc', (type, colour) => {
    expect(notificationDisc(type)).toBe(colour);
  });
});
