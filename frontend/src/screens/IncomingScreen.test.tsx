import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from '@testing-library/react';
import { eventHandlers } from '../components/events/eventHandlers';
import { noteNames } from '../stores/nameStore';
import { useToastStore } from '../stores/toastStore';
import { useTransferStore } from '../stores/transferStore';
import { deferred, installFakeRuntime, type FakeRuntime } from '../test/fakeRuntime';
import { folder, transfer } from '../test/records';
import { resetStores } from '../test/resetStores';
import { IncomingScreen } from './IncomingScreen';

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
});

const card = () => screen.getByTestId('incoming-file');

describe('IncomingScreen files', () => {
  it('accept then a cancelled save dialog: accepted, and "Save" asks again without a second accept', async () => {
    const paths = ['', '/home/a/t1.bin'];
    fake
      .handle('GetIncomingTransfers', () => [transfer('t1')])
      .handle('AcceptTransfer', () => null)
      .handle('PickSaveLocation', () => paths.shift())
      .handle('DownloadFile', () => new Promise(() => {}));
    render(<IncomingScreen />);
    await userEvent.click(await screen.findByRole('button', { name: /Accept/ }));
    await waitFor(() => expect(within(card()).getByText('in progress')).toBeInTheDocument());
    expect(within(card()).getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toEqual(['Save t1.bin']);
    expect(fake.callsOf('DownloadFile')).toEqual([]);
    await userEvent.click(within(card()).getByRole('button', { name: 'Save t1.bin' }));
    await waitFor(() => expect(fake.callsOf('DownloadFile')).toEqual([['t1', '/home/a/t1.bin']]));
    expect(fake.callsOf('PickSaveLocation')).toEqual([['t1.bin'], ['t1.bin']]);
    expect(fake.callsOf('AcceptTransfer')).toHaveLength(1);
  });

  it('a running download shows its per cent with "Pause"; paused, "Resume" writes to the same place', async () => {
    const runs: { reject(e: unknown): void }[] = [];
    fake
      .handle('GetIncomingTransfers', () => [{ ...transfer('t1'), status: 'in_progress', file_size: 4096 }])
      .handle('DownloadFile', () => new Promise((_, reject) => runs.push({ reject })))
      .handle('PauseDownload', () => {
        runs.shift()!.reject('download paused');
        return null;
      });
    render(<IncomingScreen />);
    await waitFor(() => expect(card()).toBeInTheDocument());
    act(() => void useTransferStore.getState().downloadFile('t1', '/home/a/t1.bin', transfer('t1')));
    act(() => eventHandlers['relay-progress']({ transfer_id: 't1', bytes_read: 1024, size: 4096, progress: 25 }));
    const bar = within(card()).getByRole('progressbar', { name: 't1.bin' });
    expect(bar).toHaveAttribute('aria-valuenow', '25');
    expect(card()).toHaveTextContent('Downloading · 1.0 KB / 4.0 KB');
    await userEvent.click(within(card()).getByRole('button', { name: 'Pause t1.bin' }));
    await waitFor(() => expect(card()).toHaveTextContent('Paused · 1.0 KB / 4.0 KB'));
    expect(screen.getByTestId('transfer-announcer')).toHaveTextContent('t1.bin paused');
    await userEvent.click(within(card()).getByRole('button', { name: 'Resume t1.bin' }));
    expect(fake.callsOf('DownloadFile')).toEqual([
      ['t1', '/home/a/t1.bin'],
      ['t1', '/home/a/t1.bin'],
    ]);
    expect(fake.callsOf('PickSaveLocation')).toEqual([]);
    // A failure keeps the card with the text and "Resume".
    act(() => runs.shift()!.reject('download incomplete: 10/4096 bytes'));
    await waitFor(() => expect(within(card()).getByTestId('download-error')).toHaveTextContent('download incomplete'));
    expect(within(card()).getByRole('button', { name: 'Resume t1.bin' })).toBeInTheDocument();
    expect(screen.getByTestId('transfer-announcer')).toHaveTextContent('Downloading t1.bin failed: download incomplete');
  });

  it('the sender is named by a name seen in the session, else "someone", never by a piece of the ID', async () => {
    const longId = '0123456789abcdef0123456789abcdef';
    fake.handle('GetIncomingTransfers', () => [
      { ...transfer('t1'), sender_id: 'u-ann' },
      { ...transfer('t2'), sender_id: longId },
    ]);
    noteNames([{ id: 'u-ann', name: 'ann' }]);
    render(<IncomingScreen />);
    await waitFor(() => expect(screen.getAllByTestId('incoming-sender')).toHaveLength(2));
    expect(screen.getAllByTestId('incoming-sender').map((e) => e.textContent)).toEqual(['ann', 'someone']);
  });

  it('a record without a file name proposes "download"; the chosen path is downloaded', async () => {
    fake
      .handle('GetIncomingTransfers', () => [{ ...transfer('t1'), filename: '' }])
      .handle('AcceptTransfer', () => null)
      .handle('PickSaveLocation', () => '/home/a/saved.bin')
      .handle('DownloadFile', () => null);
    render(<IncomingScreen />);
    await userEvent.click(await screen.findByRole('button', { name: /Accept/ }));
    await waitFor(() => expect(fake.callsOf('DownloadFile')).toEqual([['t1', '/home/a/saved.bin']]));
    expect(fake.callsOf('PickSaveLocation')).toEqual([['download']]);
  });

  it('both buttons are disabled while the accept runs; a failed accept is told', async () => {
    const accept = deferred();
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.handle('GetIncomingTransfers', () => [transfer('t1')]).handle('AcceptTransfer', () => accept.promise);
    render(<IncomingScreen />);
    await userEvent.click(await screen.findByRole('button', { name: /Accept/ }));
    expect(screen.getByRole('button', { name: /Accept/ })).toBeDisabled();
    expect(screen.getByRole('button', { name: /Decline/ })).toBeDisabled();
    accept.reject('API error 409: no longer open');
    await waitFor(() => expect(screen.getByRole('button', { name: /Accept/ })).toBeEnabled());
    expect(log).toHaveBeenCalledWith('Accept failed:', 'API error 409: no longer open');
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual([
      'Could not accept t1.bin: API error 409: no longer open',
    ]);
    log.mockRestore();
  });

  it('decline removes the record', async () => {
    fake.handle('GetIncomingTransfers', () => [transfer('t1')]).handle('DeclineTransfer', () => null);
    render(<IncomingScreen />);
    await userEvent.click(await screen.findByRole('button', { name: /Decline/ }));
    expect(await screen.findByText('No incoming transfers')).toBeInTheDocument();
  });


  it('shows the spinner instead of the lists while a history reload runs', async () => {
    fake.handle('GetIncomingTransfers', () => [transfer('t1')]);
    useTransferStore.setState({ loading: true });
    render(<IncomingScreen />);
    expect(screen.getByRole('status', { name: 'Loading' })).toBeInTheDocument();
    expect(screen.queryByTestId('incoming-file')).toBeNull();
    await waitFor(() => expect(fake.callsOf('GetIncomingTransfers')).toHaveLength(1));
  });
});

describe('IncomingScreen folders', () => {
  it('a folder\'s files are listed on its card only, not again as single files', async () => {
    fake.handle('GetIncomingTransfers', () => [transfer('a'), transfer('b'), transfer('solo')]);
    useTransferStore.setState({ folders: [folder('f1', ['a', 'b'], 'inbound')] });
    render(<IncomingScreen />);
    await waitFor(() => expect(screen.getAllByTestId('incoming-file')).toHaveLength(1));
    expect(card()).toHaveTextContent('solo.bin');
    expect(screen.getAllByTestId('folder-card')).toHaveLength(1);
  });

  it('"Download All" fetches the files one by one into the chosen folder and ends at 100% "Complete"', async () => {
    const runs: { resolve(v: unknown): void }[] = [];
    fake
      .handle('GetIncomingTransfers', () => [])
      .handle('PickDirectory', () => '/home/a/in')
      .handle('DownloadFolder', () => new Promise((resolve) => runs.push({ resolve })));
    useTransferStore.setState({ folders: [folder('f1', ['a', 'b'], 'inbound'), folder('f2', ['c'], 'outbound')] });
    render(<IncomingScreen />);
    expect(screen.getAllByTestId('folder-card')).toHaveLength(1);
    expect(screen.queryByRole('button', { name: /Cancel All/ })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Download All folder f1' }));
    expect(await screen.findByText('Downloading folder...')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Pause folder f1' })).toBeInTheDocument();
    await waitFor(() => expect(runs).toHaveLength(1));
    runs[0].resolve(null);
    await waitFor(() => expect(runs).toHaveLength(2));
    runs[1].resolve(null);
    expect(await screen.findByText('Complete')).toBeInTheDocument();
    expect(screen.getByText('100%')).toBeInTheDocument();
    expect(fake.callsOf('DownloadFolder')).toEqual([
      ['/home/a/in', 'folder f1', [{ transferId: 'a', relativePath: 'dir/a', fileSize: 1000 }]],
      ['/home/a/in', 'folder f1', [{ transferId: 'b', relativePath: 'dir/b', fileSize: 1000 }]],
    ]);
    // Nothing is left to fetch; the list was fetched again at the end.
    expect(screen.queryByRole('button', { name: /Download All|Resume/ })).toBeNull();
    await waitFor(() => expect(fake.callsOf('GetIncomingTransfers')).toHaveLength(2));
  });

  it('a cancelled folder dialog starts nothing', async () => {
    fake.handle('GetIncomingTransfers', () => []).handle('PickDirectory', () => '');
    useTransferStore.setState({ folders: [folder('f1', ['a'], 'inbound')] });
    render(<IncomingScreen />);
    await userEvent.click(screen.getByRole('button', { name: /Download All/ }));
    await waitFor(() => expect(fake.callsOf('PickDirectory')).toHaveLength(1));
    expect(fake.callsOf('DownloadFolder')).toEqual([]);
    expect(screen.queryByText('Downloading folder...')).toBeNull();
  });
});
