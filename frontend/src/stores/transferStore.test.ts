import { beforeEach, describe, expect, it } from 'vitest';
import { deferred, installFakeRuntime, type FakeRuntime } from '../test/fakeRuntime';
import { active, folder, transfer } from '../test/records';
import { resetStores } from '../test/resetStores';
import { useTransferStore, type ActiveTransfer } from './transferStore';

const store = () => useTransferStore.getState();
const ids = (list: ActiveTransfer[]) => list.map((a) => a.transfer.id);
let fake: FakeRuntime;

beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
});

describe('transferStore reloads', () => {
  it('fetchHistory clears an earlier failure when it starts', async () => {
    const answer = deferred();
    fake.handle('GetTransferHistory', () => answer.promise);
    useTransferStore.setState({ error: 'upload failed: refused' });
    const running = store().fetchHistory();
    expect(store()).toMatchObject({ loading: true, error: null });
    answer.resolve([transfer('t1')]);
    await running;
    expect(store()).toMatchObject({ history: [transfer('t1')], loading: false, error: null });
  });

  it('fetchHistory failure keeps the list and sets the text', async () => {
    useTransferStore.setState({ history: [transfer('t1')] });
    fake.handle('GetTransferHistory', () => Promise.reject('API error 500: oops'));
    await store().fetchHistory();
    expect(store()).toMatchObject({ history: [transfer('t1')], loading: false, error: 'API error 500: oops' });
  });

  it('fetchIncoming does not touch loading; null is an empty list', async () => {
    useTransferStore.setState({ incoming: [transfer('t1')], loading: true });
    fake.handle('GetIncomingTransfers', () => null);
    await store().fetchIncoming();
    expect(store()).toMatchObject({ incoming: [], loading: true });
    fake.handle('GetIncomingTransfers', () => Promise.reject('not authenticated'));
    await store().fetchIncoming();
    expect(store().error).toBe('not authenticated');
  });
});

describe('transferStore decisions', () => {
  it('accept marks the entry in progress in the list current when it answers', async () => {
    const answer = deferred();
    fake.handle('AcceptTransfer', () => answer.promise);
    useTransferStore.setState({ incoming: [transfer('t1'), transfer('t2')] });
    const running = store().accept('t2');
    useTransferStore.setState({ incoming: [transfer('t0'), transfer('t1'), transfer('t2')] });
    answer.resolve(null);
    await running;
    expect(store().incoming.map((t) => [t.id, t.status])).toEqual([
      ['t0', 'pending'],
      ['t1', 'pending'],
      ['t2', 'in_progress'],
    ]);
  });

  it('decline removes the entry; cancel removes every active entry with the ID', async () => {
    fake.handle('DeclineTransfer', () => null).handle('CancelTransfer', () => null);
    useTransferStore.setState({
      incoming: [transfer('t1'), transfer('t2')],
      active: [active('a'), active('b'), active('a')],
    });
    await store().decline('t1');
    await store().cancel('a');
    expect(store().incoming.map((t) => t.id)).toEqual(['t2']);
    expect(ids(store().active)).toEqual(['b']);
  });

  it('failed decisions fail and change nothing', async () => {
    for (const name of ['AcceptTransfer', 'DeclineTransfer', 'CancelTransfer']) {
      fake.handle(name, () => Promise.reject(`${name} refused`));
    }
    const before = { incoming: [transfer('t1')], active: [active('t1')] };
    useTransferStore.setState(before);
    await expect(store().accept('t1')).rejects.toBe('AcceptTransfer refused');
    await expect(store().decline('t1')).rejects.toBe('DeclineTransfer refused');
    await expect(store().cancel('t1')).rejects.toBe('CancelTransfer refused');
    expect(store()).toMatchObject(before);
  });
});

describe('transferStore sendFile and downloadFile', () => {
  const sent = { id: 'tx1', filename: 'a.txt', file_size: 42, status: 'pending' };

  it('replaces the transfer of every entry keyed by the path, keeping progress and direction', async () => {
    const answer = deferred();
    fake.handle('SendFile', () => answer.promise);
    useTransferStore.setState({ active: [active('/d/a.txt', 0), active('other', 50), active('/d/a.txt', 0)] });
    const running = store().sendFile('u2', '/d/a.txt');
    // Progress of another transfer lands while the upload runs.
    store().updateProgress('other', 75);
    answer.resolve(sent);
    await expect(running).resolves.toEqual(sent);
    expect(fake.callsOf('SendFile')).toEqual([['u2', '/d/a.txt']]);
    expect(store().active).toEqual([
      { transfer: sent, progress: 0, direction: 'outbound' },
      { ...active('other'), progress: 75 },
      { transfer: sent, progress: 0, direction: 'outbound' },
    ]);
  });

  it('a failed send sets the text and fails with it', async () => {
    fake.handle('SendFile', () => Promise.reject('failed to open file: no such file'));
    await expect(store().sendFile('u2', '/nope')).rejects.toBe('failed to open file: no such file');
    expect(store().error).toBe('failed to open file: no such file');
  });

  it('downloadFile removes the entries when done; a failure only sets the text', async () => {
    fake.handle('DownloadFile', () => null);
    useTransferStore.setState({ active: [active('t1'), active('t2')] });
    await store().downloadFile('t1', '/save/a');
    expect(ids(store().active)).toEqual(['t2']);
    fake.handle('DownloadFile', () => Promise.reject('download failed: gone'));
    await expect(store().downloadFile('t2', '/save/b')).resolves.toBeUndefined();
    expect(store()).toMatchObject({ error: 'download failed: gone' });
    expect(ids(store().active)).toEqual(['t2']);
  });
});

describe('transferStore uploads joined to their transfer ID', () => {
  const placeholder = (path: string, filename: string): ActiveTransfer => ({
    transfer: { id: path, filename, file_size: 0, status: 'in_progress', sender_id: '', recipient_id: 'u2' },
    progress: 0,
    direction: 'outbound',
    sourcePath: path,
  });

  it('joins the first unjoined upload of that name, once', () => {
    useTransferStore.setState({
      active: [placeholder('/x/a.txt', 'a.txt'), placeholder('/y/a.txt', 'a.txt'), placeholder('/z/b"q.txt', 'b"q.txt')],
    });
    expect(store().joinUpload('tx1', 'a.txt', 10)).toBe(true);
    expect(store().joinUpload('tx2', 'a.txt', 20)).toBe(true);
    // The process drops quotes and backslashes from the name it reports.
    expect(store().joinUpload('tx3', 'bq.txt', 30)).toBe(true);
    expect(store().joinUpload('tx4', 'a.txt', 40)).toBe(false);
    expect(store().active.map((a) => [a.transfer.id, a.transfer.file_size, a.sourcePath])).toEqual([
      ['tx1', 10, '/x/a.txt'],
      ['tx2', 20, '/y/a.txt'],
      ['tx3', 30, '/z/b"q.txt'],
    ]);
  });

  it('never joins inbound entries or entries not started from a path', () => {
    useTransferStore.setState({ active: [active('a.txt', 0, 'inbound'), active('a.txt')] });
    expect(store().joinUpload('tx1', 'a.txt.bin', 1)).toBe(false);
    expect(ids(store().active)).toEqual(['a.txt', 'a.txt']);
  });

  it('a joined upload gets its result, and is removed by its path after a failure', async () => {
    const sent = { id: 'tx1', filename: 'a.txt', file_size: 10, status: 'pending' };
    fake.handle('SendFile', () => sent);
    useTransferStore.setState({ active: [placeholder('/x/a.txt', 'a.txt')] });
    store().joinUpload('tx1', 'a.txt', 10);
    store().updateProgress('tx1', 60);
    await store().sendFile('u2', '/x/a.txt');
    expect(store().active).toEqual([
      { transfer: sent, progress: 60, direction: 'outbound', sourcePath: '/x/a.txt' },
    ]);
    store().removeActive('/x/a.txt');
    expect(store().active).toEqual([]);
  });
});

describe('transferStore plain actions', () => {
  it('updateProgress changes every entry with the ID, and nothing else', () => {
    useTransferStore.setState({ active: [active('a'), active('b'), active('a')] });
    store().updateProgress('a', 37.5);
    expect(store().active.map((a) => a.progress)).toEqual([37.5, 0, 37.5]);
    const before = store().active;
    store().updateProgress('none', 10);
    expect(store().active).toBe(before);
  });

  it('addActive appends; removeActive removes every entry with the ID', () => {
    store().addActive(active('a'));
    store().addActive(active('b'));
    store().addActive(active('a'));
    store().removeActive('a');
    expect(ids(store().active)).toEqual(['b']);
  });

  it('addFolder keeps groups with the same ID; removeFolder removes them all', () => {
    store().addFolder(folder('f1', ['x']));
    store().addFolder(folder('f2', ['y']));
    store().addFolder(folder('f1', ['z']));
    expect(store().folders.map((g) => g.folderId)).toEqual(['f1', 'f2', 'f1']);
    store().removeFolder('f1');
    expect(store().folders.map((g) => g.folderId)).toEqual(['f2']);
  });

  it('updateFolderFile changes the matching files in every group, only the given fields', () => {
    useTransferStore.setState({ folders: [folder('f1', ['x', 'y']), folder('f2', ['x'])] });
    store().updateFolderFile('x', { bytesSent: 500 });
    store().updateFolderFile('x', { status: 'completed' });
    const files = store().folders.flatMap((g) => g.files.map((f) => [g.folderId, f.transferId, f.bytesSent, f.status]));
    expect(files).toEqual([
      ['f1', 'x', 500, 'completed'],
      ['f1', 'y', 0, 'pending'],
      ['f2', 'x', 500, 'completed'],
    ]);
  });

  it('updateFolderFile for an ID in no folder leaves folders as they are', () => {
    useTransferStore.setState({ folders: [folder('f1', ['x'])] });
    const before = store().folders;
    store().updateFolderFile('nope', { status: 'failed' });
    expect(store().folders).toBe(before);
  });
});
