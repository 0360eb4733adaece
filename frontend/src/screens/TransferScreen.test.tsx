import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { eventHandlers } from '../components/events/eventHandlers';
import { noteNames } from '../stores/nameStore';
import { useNavigationStore } from '../stores/navigationStore';
import { useToastStore } from '../stores/toastStore';
import { useTransferStore } from '../stores/transferStore';
import { deferred, installFakeRuntime, type Deferred, type FakeRuntime } from '../test/fakeRuntime';
import { active, folder } from '../test/records';
import { resetStores } from '../test/resetStores';
import { fileNameOf, sendPaths } from './transfer/sendRoutine';
import { TransferScreen } from './TransferScreen';

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
  useNavigationStore.setState({ page: 'transfer', params: { userId: 'r1' } });
});

const cards = () => screen.queryAllByTestId('transfer-card');
const shellDrop = (paths: string[]) =>
  act(() => {
    for (const h of Array.from((fake as unknown as { dropHandlers: Set<(p: string[]) => void> }).dropHandlers)) h(paths);
  });

describe('TransferScreen', () => {
  it('without a recipient shows only the head row and the hint', () => {
    useNavigationStore.setState({ params: {} });
    render(<TransferScreen />);
    expect(screen.getByText('No recipient selected. Choose a contact first.')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Send File' })).toBeInTheDocument();
    expect(document.querySelector('[data-drop-target]')).toBeNull();
  });

  it('with only an inbound folder held lists nothing and shows no hint', () => {
    useTransferStore.setState({ folders: [folder('f1', ['a'], 'inbound')] });
    render(<TransferScreen />);
    expect(screen.queryByText('Drag and drop files above to start a transfer')).toBeNull();
    expect(screen.queryByTestId('folder-card')).toBeNull();
  });

  it('a dropped file: placeholder, joined at its first progress, then keyed by the transfer ID', async () => {
    const send = deferred();
    fake.handle('IsDir', () => false).handle('SendFile', () => send.promise);
    render(<TransferScreen />);
    expect(screen.getByText('Drag and drop files above to start a transfer')).toBeInTheDocument();
    shellDrop(['/home/a/report.pdf']);
    await waitFor(() => expect(cards()).toHaveLength(1));
    expect(cards()[0]).toHaveTextContent('report.pdfto someone0%');
    expect(cards()[0]).toHaveTextContent('Sending · 0 B / 0 B');
    expect(cards()[0]).toHaveTextContent('In progress');

    act(() =>
      eventHandlers['relay-progress']({ transfer_id: 'x1', filename: 'report.pdf', bytes_read: 512, size: 2048, progress: 25 }),
    );
    expect(cards()[0]).toHaveTextContent('25%');
    expect(cards()[0]).toHaveTextContent('512 B / 2.0 KB');
    expect(useTransferStore.getState().active[0].transfer.id).toBe('x1');

    // The upload's own completion event comes before the call answers; the card waits for it.
    act(() => eventHandlers['relay-complete']({ transfer_id: 'x1', filename: 'report.pdf', size: 2048 }));
    expect(cards()).toHaveLength(1);
    noteNames([{ id: 'r1', name: 'bob' }]);
    send.resolve({ id: 'x1', filename: 'report.pdf', file_size: 2048, status: 'pending' });
    // A success says so, naming the file and the recipient, and the card goes.
    await waitFor(() => expect(cards()).toHaveLength(0));
    expect(useToastStore.getState().toasts.map((t) => [t.type, t.message])).toEqual([['success', 'Sent report.pdf to bob']]);
  });

  it('a failed send keeps its card with the text; "Retry" sends the same file to the same person', async () => {
    const answers: (() => unknown)[] = [
      () => Promise.reject('failed to open file: no such file'),
      () => ({ id: 'x2', filename: 'x.bin', file_size: 5, status: 'pending' }),
    ];
    fake.handle('IsDir', () => Promise.reject('stat failed')).handle('SendFile', () => answers.shift()!());
    render(<TransferScreen />);
    shellDrop(['/gone/x.bin']);
    await waitFor(() => expect(cards()[0]).toHaveTextContent('failed to open file: no such file'));
    expect(cards()[0]).toHaveTextContent('Failed');
    expect(useTransferStore.getState().error).toBe('failed to open file: no such file');
    // Another recipient on screen now: the retry still goes to the first one.
    act(() => useNavigationStore.setState({ params: { userId: 'r2' } }));
    await userEvent.click(screen.getByRole('button', { name: 'Retry x.bin' }));
    await waitFor(() => expect(fake.callsOf('SendFile')).toEqual([['r1', '/gone/x.bin'], ['r1', '/gone/x.bin']]));
    await waitFor(() => expect(cards()).toHaveLength(0));
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(['Sent x.bin to someone']);
  });

  it('"Dismiss" takes a failed card away; a folder that could not be sent gets one too', async () => {
    fake.handle('IsDir', () => true).handle('SendFolder', () => Promise.reject('empty directory'));
    render(<TransferScreen />);
    shellDrop(['/home/a/Empty']);
    await waitFor(() => expect(cards()[0]).toHaveTextContent('empty directory'));
    expect(screen.getByRole('button', { name: 'Retry Empty' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss Empty' }));
    expect(cards()).toHaveLength(0);
  });

  it('a send whose card was cancelled ends without a failed card', async () => {
    const send = deferred();
    fake.handle('IsDir', () => false).handle('SendFile', () => send.promise).handle('CancelTransfer', () => null);
    render(<TransferScreen />);
    shellDrop(['/home/a/big.iso']);
    await waitFor(() => expect(cards()).toHaveLength(1));
    act(() => eventHandlers['relay-progress']({ transfer_id: 'x9', filename: 'big.iso', bytes_read: 1, size: 10, progress: 10 }));
    act(() => eventHandlers['relay-cancelled']({ transfer_id: 'x9' }));
    expect(cards()).toHaveLength(0);
    await act(async () => send.reject('upload cancelled'));
    expect(cards()).toHaveLength(0);
  });

  it('a path that is not a full path is never sent', async () => {
    fake.handle('IsDir', () => false).handle('SendFile', () => null);
    render(<TransferScreen />);
    shellDrop(['report.pdf']);
    await waitFor(() => expect(cards()[0]).toHaveTextContent('the full path of this file is not known'));
    expect(fake.callsOf('SendFile')).toEqual([]);
    expect(screen.queryByRole('button', { name: /^Retry/ })).toBeNull();
  });

  it('"Sending folder..." disables the zone, and "folder-send-done" ends it', async () => {
    const folderSend = deferred();
    fake.handle('IsDir', () => true).handle('SendFolder', () => folderSend.promise);
    render(<TransferScreen />);
    shellDrop(['/home/a/Photos']);
    expect(await screen.findByText('Sending folder...')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Select Folder' })).toBeDisabled();
    act(() => fake.emit('folder-send-done', { folder_id: 'f' }));
    expect(screen.queryByText('Sending folder...')).toBeNull();
    await act(async () => folderSend.resolve(null));
  });
});

describe('send routine', () => {
  it('sends in the drop order, one at a time; "Sending folder" only during the folder', async () => {
    const log: string[] = [];
    const pending = new Map<string, Deferred>();
    const wait = (what: string) => {
      log.push(what);
      const d = deferred();
      pending.set(what, d);
      return d.promise;
    };
    fake
      .handle('IsDir', (p) => p === '/d')
      .handle('SendFile', (_r, p) => wait(`file ${p}`))
      .handle('SendFolder', (p) => wait(`folder ${p}`));
    const sending = vi.fn((on: boolean) => log.push(`sendingFolder ${on}`));
    const done = sendPaths(['/a', '/d', '/b'], 'r1', { setSendingFolder: sending });
    const finish = async (what: string) => {
      await waitFor(() => expect(pending.has(what)).toBe(true));
      pending.get(what)!.resolve({ id: what, filename: what, file_size: 1, status: 'pending' });
    };
    await finish('file /a');
    await finish('folder /d');
    await finish('file /b');
    await done;
    expect(log).toEqual(['file /a', 'sendingFolder true', 'folder /d', 'sendingFolder false', 'file /b']);
  });

  it('does nothing without a recipient', async () => {
    await sendPaths(['/a'], undefined, { setSendingFolder: () => {} });
    expect(fake.calls).toEqual([]);
  });

  it.each([
    ['/home/a/x.txt', 'x.txt'],
    ['C:\\Users\\a\\x.txt', 'x.txt'],
    ['/home/a/dir/', '/home/a/dir/'],
    ['plain', 'plain'],
  ])('%s is named %s', (path, name) => {
    expect(fileNameOf(path)).toBe(name);
  });
});

describe('cancelling', () => {
  it('"Keep going" and Escape keep the transfer; a failed cancel keeps the dialog; a good one closes it', async () => {
    useTransferStore.setState({ active: [active('t1', 40)] });
    fake.handle('CancelTransfer', () => Promise.reject('API error 409: already completed'));
    render(<TransferScreen />);
    const cancel = () => userEvent.click(screen.getByRole('button', { name: 'Cancel t1.bin' }));

    await cancel();
    expect(screen.getByRole('dialog', { name: 'Cancel transfer' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Keep going' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    await cancel();
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();

    await cancel();
    await userEvent.click(screen.getByRole('button', { name: 'Yes, cancel' }));
    await waitFor(() => expect(fake.callsOf('CancelTransfer')).toEqual([['t1']]));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(cards()).toHaveLength(1);

    fake.handle('CancelTransfer', () => null);
    await userEvent.click(screen.getByRole('button', { name: 'Yes, cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(cards()).toHaveLength(0);
  });

  it('a cancel confirmed after the placeholder joined its transfer names the transfer ID', async () => {
    fake.handle('IsDir', () => false).handle('SendFile', () => new Promise(() => {})).handle('CancelTransfer', () => null);
    render(<TransferScreen />);
    shellDrop(['/home/a/big.iso']);
    await waitFor(() => expect(cards()).toHaveLength(1));
    await userEvent.click(screen.getByRole('button', { name: 'Cancel big.iso' }));
    // No ID yet: nothing could be cancelled, so the button waits, and says why.
    expect(screen.getByRole('button', { name: 'Yes, cancel' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Yes, cancel' })).toHaveAccessibleDescription(/still starting/);
    act(() => eventHandlers['relay-progress']({ transfer_id: 'x9', filename: 'big.iso', bytes_read: 1, size: 10, progress: 10 }));
    expect(screen.getByRole('button', { name: 'Yes, cancel' })).toBeEnabled();
    await userEvent.click(screen.getByRole('button', { name: 'Yes, cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(fake.callsOf('CancelTransfer')).toEqual([['x9']]);
    expect(cards()).toHaveLength(0);
  });

  it('"Cancel All" cancels every file not complete (failed ones too) and drops the card at once', async () => {
    const g = folder('f1', ['a', 'b', 'c', 'd']);
    g.files[0] = { ...g.files[0], status: 'completed', bytesSent: 1000 };
    g.files[2] = { ...g.files[2], status: 'failed' };
    g.files[3] = { ...g.files[3], status: 'cancelled' };
    useTransferStore.setState({ folders: [g] });
    fake.handle('CancelTransfer', () => new Promise(() => {}));
    render(<TransferScreen />);
    await userEvent.click(screen.getByRole('button', { name: 'Cancel All in folder f1' }));
    expect(screen.queryByTestId('folder-card')).toBeNull();
    expect(fake.callsOf('CancelTransfer')).toEqual([['b'], ['c']]);
  });

  it('names the recipient above the drop zone, and the file and the person in the question', async () => {
    noteNames([{ id: 'r1', name: 'bob', online: true }]);
    useTransferStore.setState({ active: [{ ...active('t1', 40), transfer: { ...active('t1', 40).transfer, recipient_id: 'r1' } }] });
    render(<TransferScreen />);
    const recipient = screen.getByTestId('recipient');
    expect(recipient).toHaveTextContent('Sending tobobOnline');
    expect(recipient.compareDocumentPosition(document.querySelector('[data-drop-target]')!)).toBe(
      Node.DOCUMENT_POSITION_FOLLOWING,
    );
    expect(cards()[0]).toHaveTextContent('to bob');
    await userEvent.click(screen.getByRole('button', { name: 'Cancel t1.bin' }));
    expect(screen.getByTestId('cancel-question')).toHaveTextContent('Cancel sending t1.bin to bob?');
  });

  it.each([
    ['sent: it says so', 100, 'relay-complete', ['t1.bin finished before it could be cancelled']],
    ['cancelled by the other side: it just closes', 40, 'relay-cancelled', []],
  ])('closes itself when its card ends while it is open, %s', async (_, progress, event, toasts) => {
    useTransferStore.setState({ active: [active('t1', progress), active('t2', 10)] });
    fake.handle('CancelTransfer', () => null);
    render(<TransferScreen />);
    await userEvent.click(screen.getByRole('button', { name: 'Cancel t1.bin' }));
    act(() => eventHandlers[event as 'relay-complete']({ transfer_id: 't1' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(fake.callsOf('CancelTransfer')).toEqual([]);
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(toasts);
    // Its card is gone: the focus is on the card that took its place.
    expect(cards()[0]).toHaveFocus();
  });

  it('by keyboard only, the focus goes to the next card, else the one before, else the heading', async () => {
    const user = userEvent.setup();
    useTransferStore.setState({ active: [active('t1', 10), active('t2', 10), active('t3', 10)] });
    const g = folder('f1', ['a']);
    useTransferStore.setState({ folders: [g] });
    fake.handle('CancelTransfer', () => null);
    render(<TransferScreen />);
    const confirmCancelOf = async (name: string) => {
      screen.getByRole('button', { name: `Cancel ${name}` }).focus();
      await user.keyboard('{Enter}');
      await user.tab(); // from "Keep going" to "Yes, cancel"
      expect(screen.getByRole('button', { name: 'Yes, cancel' })).toHaveFocus();
      await user.keyboard('{Enter}');
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    };
    await confirmCancelOf('t2.bin');
    expect(cards().find((c) => c.textContent?.includes('t3.bin'))).toHaveFocus();
    await confirmCancelOf('t3.bin');
    expect(cards().find((c) => c.textContent?.includes('t1.bin'))).toHaveFocus();
    await confirmCancelOf('t1.bin');
    // The folder card is first in the list: it is what is left.
    expect(screen.getByTestId('folder-card')).toHaveFocus();
    screen.getByRole('button', { name: 'Cancel All in folder f1' }).focus();
    await user.keyboard('{Enter}');
    await waitFor(() => expect(screen.getByRole('heading', { name: 'Send File' })).toHaveFocus());
  });
});
