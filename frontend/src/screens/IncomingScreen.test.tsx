import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useTransferStore } from '../stores/transferStore';
import { deferred, installFakeRuntime, type FakeRuntime } from '../test/fakeRuntime';
import { folder, transfer } from '../test/records';
import { resetStores } from '../test/resetStores';
import { incomingBadgeVariant, IncomingScreen } from './IncomingScreen';

let fake: FakeRuntime;
beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
});

const card = () => screen.getByTestId('incoming-file');

describe('IncomingScreen files', () => {
  it('accept then a cancelled save dialog: accepted, in progress badge, no buttons, nothing downloaded', async () => {
    fake
      .handle('GetIncomingTransfers', () => [transfer('t1')])
      .handle('AcceptTransfer', () => null)
      .handle('PickSaveLocation', () => '');
    render(<IncomingScreen />);
    await userEvent.click(await screen.findByRole('button', { name: /Accept/ }));
    await waitFor(() => expect(within(card()).getByText('in progress')).toBeInTheDocument());
    expect(within(card()).queryByRole('button')).toBeNull();
    expect(fake.callsOf('PickSaveLocation')).toEqual([['t1.bin']]);
    expect(fake.callsOf('DownloadFile')).toEqual([]);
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

  it('both buttons are disabled while the accept runs; a failed accept goes to the console', async () => {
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
    log.mockRestore();
  });

  it('decline removes the record', async () => {
    fake.handle('GetIncomingTransfers', () => [transfer('t1')]).handle('DeclineTransfer', () => null);
    render(<IncomingScreen />);
    await userEvent.click(await screen.findByRole('button', { name: /Decline/ }));
    expect(await screen.findByText('No incoming transfers')).toBeInTheDocument();
  });

  it.each([
    ['completed', 'success'],
    ['in_progress', 'info'],
    ['failed', 'error'],
    ['declined', 'error'],
    ['pending', 'warning'],
    ['other', 'default'],
  ])('status %s has the %s badge', (status, variant) => {
    expect(incomingBadgeVariant(status)).toBe(variant);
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
  it('"Download All" downloads into the chosen folder and ends at 100% "Complete"', async () => {
    const download = deferred();
    fake
      .handle('GetIncomingTransfers', () => [])
      .handle('PickDirectory', () => '/home/a/in')
      .handle('DownloadFolder', () => download.promise);
    useTransferStore.setState({ folders: [folder('f1', ['a', 'b'], 'inbound'), folder('f2', ['c'], 'outbound')] });
    render(<IncomingScreen />);
    expect(screen.getAllByTestId('folder-card')).toHaveLength(1);
    expect(screen.queryByRole('button', { name: 'Cancel All' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Download All' }));
    expect(await screen.findByText('Downloading folder...')).toBeInTheDocument();
    expect(fake.callsOf('DownloadFolder')).toEqual([
      [
        '/home/a/in',
        'folder f1',
        [
          { transferId: 'a', relativePath: 'dir/a', fileSize: 1000 },
          { transferId: 'b', relativePath: 'dir/b', fileSize: 1000 },
        ],
      ],
    ]);
    download.resolve(null);
    expect(await screen.findByText('Complete')).toBeInTheDocument();
    expect(screen.getByText('100%')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Download All' })).toBeInTheDocument();
  });

  it('a cancelled folder dialog starts nothing', async () => {
    fake.handle('GetIncomingTransfers', () => []).handle('PickDirectory', () => '');
    useTransferStore.setState({ folders: [folder('f1', ['a'], 'inbound')] });
    render(<IncomingScreen />);
    await userEvent.click(screen.getByRole('button', { name: 'Download All' }));
    await waitFor(() => expect(fake.callsOf('PickDirectory')).toHaveLength(1));
    expect(fake.callsOf('DownloadFolder')).toEqual([]);
    expect(screen.queryByText('Downloading folder...')).toBeNull();
  });
});
