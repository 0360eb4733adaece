import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import type { Transfer } from '../bridge/records';
import { useAuthStore } from '../stores/authStore';
import { useContactsStore } from '../stores/contactsStore';
import { noteNames } from '../stores/nameStore';
import { useNavigationStore } from '../stores/navigationStore';
import { installFakeRuntime, type FakeRuntime } from '../test/fakeRuntime';
import { contact } from '../test/records';
import { resetStores } from '../test/resetStores';
import { DashboardScreen } from './DashboardScreen';

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
});

const figure = (label: string) =>
  screen.getAllByTestId('figure').find((card) => within(card).queryByText(label))!.querySelector('p')!
    .textContent;

function historyOf(today: number, older: number, status = 'completed'): Transfer[] {
  const now = new Date();
  const todayAt = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 0, 30).toISOString();
  const before = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 3, 12).toISOString();
  return [
    ...Array.from({ length: today }, (_, i) => ({
      id: `t${i}`,
      filename: `today-${i}.bin`,
      file_size: 2048,
      status,
      created_at: todayAt,
    })),
    ...Array.from({ length: older }, (_, i) => ({
      id: `o${i}`,
      filename: `old-${i}.bin`,
      file_size: 10,
      status: 'failed',
      created_at: before,
    })),
  ];
}

describe('DashboardScreen', () => {
  it('twelve transfers, three today: figures over all, five recent rows', async () => {
    fake
      .handle('SearchUsers', () => ({ users: [], total: 0 }))
      .handle('GetTransferHistory', () => historyOf(3, 9, 'in_progress'));
    useContactsStore.setState({ contacts: [contact('a'), contact('b')], pendingRequests: [contact('c'), contact('d')] });
    render(<DashboardScreen />);
    expect(screen.getByText('Loading...')).toBeInTheDocument();
    await waitFor(() => expect(figure('Total Transfers')).toBe('12'));
    expect(figure('Transfers Today')).toBe('3');
    expect(figure('Contacts')).toBe('2');
    expect(figure('Pending Requests')).toBe('2');
    expect(screen.getByText('2 pending contact requests')).toBeInTheDocument();
    const rows = screen.getAllByTestId('recent-transfer');
    expect(rows).toHaveLength(5);
    expect(within(rows[0]).getByText('in progress')).toBeInTheDocument();
    expect(within(rows[0]).getByText('2.0 KB')).toBeInTheDocument();
  });

  it('recent rows name the other person: "to" for what this user sent, "from" for the rest', async () => {
    const [sent, received] = historyOf(2, 0);
    fake
      .handle('SearchUsers', () => ({ users: [], total: 0 }))
      .handle('GetTransferHistory', () => [
        { ...sent, sender_id: 'me', recipient_id: 'u-bob' },
        { ...received, sender_id: 'u-ann', recipient_id: 'me' },
      ]);
    useAuthStore.setState({ user: { user_id: 'me' } as never });
    noteNames([
      { id: 'u-bob', name: 'bob' },
      { id: 'u-ann', name: 'ann' },
    ]);
    render(<DashboardScreen />);
    const rows = await screen.findAllByTestId('recent-transfer');
    expect(rows.map((r) => r.textContent)).toEqual([
      expect.stringContaining('to bob · 2.0 KB'),
      expect.stringContaining('from ann · 2.0 KB'),
    ]);
  });

  it('a null history and a failed search: zeros, "No transfers yet", no people panel', async () => {
    fake.handle('SearchUsers', () => Promise.reject('API error 500: x')).handle('GetTransferHistory', () => null);
    render(<DashboardScreen />);
    expect(await screen.findByText('No transfers yet')).toBeInTheDocument();
    expect(figure('Total Transfers')).toBe('0');
    expect(figure('Transfers Today')).toBe('0');
    expect(screen.getByText('No pending requests')).toBeInTheDocument();
    expect(screen.queryByText('People on Tamrok')).toBeNull();
  });

  it('asks for five people and opens the send screen for one', async () => {
    const users = Array.from({ length: 7 }, (_, i) => ({ id: `u${i}`, username: `user${i}`, email: '', online: i === 0 }));
    fake.handle('SearchUsers', () => ({ users, total: 7 })).handle('GetTransferHistory', () => []);
    render(<DashboardScreen />);
    await screen.findByText('People on Tamrok');
    expect(fake.callsOf('SearchUsers')).toEqual([['', 1, 5]]);
    expect(screen.queryByText('user5')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: /user0/ }));
    expect(useNavigationStore.getState()).toMatchObject({ page: 'transfer', params: { userId: 'u0' } });
  });
});
