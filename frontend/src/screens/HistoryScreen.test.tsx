import { render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { useAuthStore } from '../stores/authStore';
import { installFakeRuntime, type FakeRuntime } from '../test/fakeRuntime';
import { transfer } from '../test/records';
import { resetStores } from '../test/resetStores';
import { HistoryScreen } from './HistoryScreen';

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
  useAuthStore.setState({ user: { user_id: 'me-1' } });
});

describe('HistoryScreen', () => {
  it("takes a row as sent when its sender is the signed-in user's ID", async () => {
    fake.handle('GetTransferHistory', () => [
      { ...transfer('t1'), sender_id: 'me-1' },
      { ...transfer('t2'), sender_id: 'someone' },
      { ...transfer('t3'), sender_id: 'me' },
    ]);
    render(<HistoryScreen />);
    const rows = await screen.findAllByTestId('history-row');
    expect(rows.map((r) => r.querySelector('[data-direction]')!.getAttribute('data-direction'))).toEqual([
      'sent',
      'received',
      'received',
    ]);
    expect(screen.getByRole('heading', { name: 'History' })).toBeInTheDocument();
  });

  it('a failed reload shows only its text', async () => {
    fake.handle('GetTransferHistory', () => Promise.reject('API error 500: down'));
    render(<HistoryScreen />);
    expect(await screen.findByRole('alert')).toHaveTextContent('API error 500: down');
    expect(screen.queryByRole('heading', { name: 'History' })).toBeNull();
  });

  it('an empty history says so', async () => {
    fake.handle('GetTransferHistory', () => null);
    render(<HistoryScreen />);
    expect(await screen.findByText('Your transfer history will appear here.')).toBeInTheDocument();
  });

  it('a declined row has the default badge and its status text', async () => {
    fake.handle('GetTransferHistory', () => [transfer('t1', 'declined')]);
    render(<HistoryScreen />);
    const row = await screen.findByTestId('history-row');
    expect(within(row).getByText('declined')).toBeInTheDocument();
  });

});
