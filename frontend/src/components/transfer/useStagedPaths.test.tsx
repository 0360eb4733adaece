import { act, render, renderHook, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { TransferScreen } from '../../screens/TransferScreen';
import { noteNames } from '../../stores/nameStore';
import { useNavigationStore } from '../../stores/navigationStore';
import { useStagedSendStore } from '../../stores/stagedSendStore';
import { useToastStore } from '../../stores/toastStore';
import { installFakeRuntime, settle, type FakeRuntime } from '../../test/fakeRuntime';
import { resetStores } from '../../test/resetStores';
import { useStagedPaths } from './useStagedPaths';

let fake: FakeRuntime;
let waiting: { paths: string[]; missing: string[] };
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
  waiting = { paths: [], missing: [] };
  // The process's staging: every take empties it.
  fake.handle('TakeStagedPaths', () => {
    const taken = waiting;
    waiting = { paths: [], missing: [] };
    return taken;
  });
  useNavigationStore.setState({ page: 'dashboard', params: {} });
});

const toasts = () => useToastStore.getState().toasts.map((t) => [t.type, t.message]);

describe('paths handed over from outside', () => {
  it('at sign-in: takes them once, opens the send screen without a recipient and names the missing in one toast', async () => {
    waiting = { paths: ['/home/a/a.txt', '/home/a/dir'], missing: ['/home/a/gone.txt', '/home/a/nope'] };
    useNavigationStore.setState({ page: 'contacts', params: { userId: 'old' } });
    renderHook(() => useStagedPaths());
    await waitFor(() => expect(useStagedSendStore.getState().paths).toEqual(['/home/a/a.txt', '/home/a/dir']));
    expect(useNavigationStore.getState()).toMatchObject({ page: 'transfer', params: {} });
    expect(toasts()).toEqual([['warning', 'Not found, left out: /home/a/gone.txt, /home/a/nope']]);
    expect(fake.callsOf('TakeStagedPaths')).toHaveLength(1);
  });

  it('"send-paths" takes the new ones and adds them; an empty take or a missing operation changes nothing', async () => {
    const cases: [string, () => void, string[], string][] = [
      ['nothing staged', () => {}, [], 'dashboard'],
      ['only missing ones', () => (waiting = { paths: [], missing: ['/x'] }), [], 'dashboard'],
      ['a later start', () => (waiting = { paths: ['/b', '/c'], missing: [] }), ['/b', '/c'], 'transfer'],
      ['the same again and one more', () => (waiting = { paths: ['/c', '/d'], missing: [] }), ['/b', '/c', '/d'], 'transfer'],
    ];
    renderHook(() => useStagedPaths());
    await settle();
    for (const [what, stage, want, page] of cases) {
      stage();
      act(() => fake.emit('send-paths', { paths: waiting.paths, missing: waiting.missing }));
      await settle();
      expect(useStagedSendStore.getState().paths, what).toEqual(want);
      expect(useNavigationStore.getState().page, what).toBe(page);
    }
    expect(toasts()).toEqual([['warning', 'Not found, left out: /x']]);

    resetStores();
    fake.handle('TakeStagedPaths', () => Promise.reject('unknown method: TakeStagedPaths'));
    act(() => fake.emit('send-paths', { paths: ['/e'], missing: [] }));
    await settle();
    expect(useStagedSendStore.getState().paths).toEqual([]);
    expect(toasts()).toEqual([]);
  });

  it('the send screen asks for the recipient, then sends every staged path to the one chosen', async () => {
    const user = userEvent.setup();
    fake.handle('IsDir', (p) => p === '/home/a/dir').handle('SendFolder', () => null);
    fake.handle('SendFile', (_to, p) => ({ id: 't1', filename: String(p).split('/').pop(), file_size: 1, status: 'pending' }));
    useStagedSendStore.getState().add(['/home/a/a.txt', '/home/a/dir']);
    useNavigationStore.setState({ page: 'transfer', params: {} });
    const { unmount } = render(<TransferScreen />);
    expect(screen.getByTestId('staged-paths')).toHaveTextContent('2 items to send');
    expect(screen.getByTestId('staged-paths')).toHaveTextContent('a.txt');
    await user.click(screen.getByRole('button', { name: 'Contacts' }));
    expect(useNavigationStore.getState().page).toBe('contacts');
    unmount();

    // The contacts screen's "Send" comes back with the recipient.
    noteNames([{ id: 'r1', name: 'Ada' }]);
    useNavigationStore.setState({ page: 'transfer', params: { userId: 'r1' } });
    render(<TransferScreen />);
    await user.click(screen.getByRole('button', { name: 'Send to Ada' }));
    await waitFor(() => expect(fake.callsOf('SendFolder')).toEqual([['/home/a/dir', 'r1']]));
    expect(fake.callsOf('SendFile')).toEqual([['r1', '/home/a/a.txt']]);
    expect(useStagedSendStore.getState().paths).toEqual([]);
    expect(screen.queryByTestId('staged-paths')).toBeNull();
  });

  it('"Discard" drops them without sending', async () => {
    const user = userEvent.setup();
    useStagedSendStore.getState().add(['/home/a/a.txt']);
    useNavigationStore.setState({ page: 'transfer', params: { userId: 'r1' } });
    render(<TransferScreen />);
    expect(screen.getByTestId('staged-paths')).toHaveTextContent('1 item to send');
    await user.click(screen.getByRole('button', { name: 'Discard' }));
    expect(useStagedSendStore.getState().paths).toEqual([]);
    expect(fake.callsOf('SendFile')).toEqual([]);
  });
});
