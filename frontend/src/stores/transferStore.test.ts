import { beforeEach, describe, expect, it } from 'vitest';
import { deferred, installFakeRuntime, settle, type Deferred, type FakeRuntime } from '../test/fakeRuntime';
import { active, contact, folder, notification, transfer } from '../test/records';
import { resetStores } from '../test/resetStores';
import { useAuthStore } from './authStore';
import { useContactsStore } from './contactsStore';
import { useNotificationStore } from './notificationStore';
import { useToastStore } from './toastStore';
import { useTransferStore, type ActiveTransfer, type FolderGroup } from './transferStore';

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

describe('each reload keeps the answer of its newest request', () => {
  // Two reloads of one list whose answers arrive in the opposite order: the second request's
  // answer stands, whichever arrives last, for every list the page reloads.
  const lists: [string, string, () => Promise<void>, () => unknown, unknown, unknown][] = [
    ['incoming', 'GetIncomingTransfers', () => store().fetchIncoming(), () => store().incoming, [transfer('old')], [transfer('new')]],
    ['history', 'GetTransferHistory', () => store().fetchHistory(), () => store().history, [transfer('old')], [transfer('new')]],
    [
      'contacts',
      'GetContacts',
      () => useContactsStore.getState().fetchContacts(),
      () => useContactsStore.getState().contacts,
      [contact('old')],
      [contact('new')],
    ],
    [
      'notifications',
      'GetNotifications',
      () => useNotificationStore.getState().fetch(),
      () => useNotificationStore.getState().items,
      { notifications: [notification('old')], unread: 1, total: 1 },
      { notifications: [notification('new')], unread: 1, total: 1 },
    ],
  ];

  it.each(lists)('%s', async (_name, operation, reload, read, older, newer) => {
    const answers: Deferred[] = [];
    fake.handle(operation, () => {
      const d = deferred();
      answers.push(d);
      return d.promise;
    });
    fake.handle('GetPendingContacts', () => []);
    const first = reload();
    const second = reload();
    answers[1].resolve(newer);
    await second;
    answers[0].resolve(older);
    await first;
    const want = Array.isArray(newer) ? newer : (newer as { notifications: unknown[] }).notifications;
    expect(read()).toEqual(want);
    expect(store().loading).toBe(false);
  });

  it('a failure of an older reload does not replace the newer answer or its state', async () => {
    const answers: Deferred[] = [];
    fake.handle('GetTransferHistory', () => {
      const d = deferred();
      answers.push(d);
      return d.promise;
    });
    const first = store().fetchHistory();
    const second = store().fetchHistory();
    answers[1].resolve([transfer('new')]);
    await second;
    answers[0].reject('API error 500: late');
    await first;
    expect(store()).toMatchObject({ history: [transfer('new')], error: null, loading: false });
  });
});

describe('failed sends', () => {
  const again = { kind: 'file' as const, path: '/d/a.txt', recipientId: 'u2' };

  it('a failed send keeps its card, failed, with the text and what to send again', () => {
    const placeholder: ActiveTransfer = { ...active('/d/a.txt'), sourcePath: '/d/a.txt' };
    useTransferStore.setState({ active: [placeholder, active('other')] });
    store().markSendFailed('/d/a.txt', 'a.txt', 'failed to open file: gone', again);
    expect(store().active[0]).toMatchObject({
      transfer: { id: '/d/a.txt', status: 'failed' },
      error: 'failed to open file: gone',
      retry: again,
    });
    expect(store().active[1]).toEqual(active('other'));
  });

  it('a send without a card (a folder) gets a failed card of its own', () => {
    store().markSendFailed('/d/Photos', 'Photos', 'empty directory', { ...again, kind: 'folder', path: '/d/Photos' });
    expect(store().active).toEqual([
      {
        transfer: { id: '/d/Photos', filename: 'Photos', file_size: 0, status: 'failed', recipient_id: 'u2' },
        progress: 0,
        direction: 'outbound',
        sourcePath: '/d/Photos',
        error: 'empty directory',
        retry: { ...again, kind: 'folder', path: '/d/Photos' },
      },
    ]);
  });

  it('a failed card is never joined by a later upload of the same name', () => {
    store().markSendFailed('/d/a.txt', 'a.txt', 'x', again);
    expect(store().joinUpload('tx1', 'a.txt', 5)).toBe(false);
  });
});

describe('single downloads: running, paused, failed, done', () => {
  const record = { filename: 'a.bin', file_size: 4096 };

  it('a download runs with its progress, and is gone when done', async () => {
    const run = deferred();
    fake.handle('DownloadFile', () => run.promise);
    const going = store().downloadFile('t1', '/save/a.bin', record);
    expect(store().downloads.t1).toMatchObject({ state: 'running', path: '/save/a.bin', size: 4096, progress: 0 });
    store().updateDownload('t1', 1024, 4096, 25);
    expect(store().downloads.t1).toMatchObject({ bytes: 1024, progress: 25 });
    run.resolve(null);
    await going;
    expect(store().downloads).toEqual({});
  });

  it('a pause keeps it paused where it was, with no failure text; resuming goes to the same path', async () => {
    const runs: Deferred[] = [];
    fake
      .handle('DownloadFile', () => {
        const d = deferred();
        runs.push(d);
        return d.promise;
      })
      .handle('PauseDownload', () => {
        runs[runs.length - 1].reject('download paused');
        return null;
      });
    const going = store().downloadFile('t1', '/save/a.bin', record);
    store().updateDownload('t1', 1024, 4096, 25);
    await store().pauseDownload('t1');
    await going;
    expect(store().downloads.t1).toMatchObject({ state: 'paused', progress: 25, error: undefined });
    expect(store().error).toBeNull();
    // Progress of a paused download changes nothing.
    store().updateDownload('t1', 2048, 4096, 50);
    expect(store().downloads.t1.progress).toBe(25);
    const again = store().downloadFile('t1', '/save/a.bin', record);
    expect(store().downloads.t1).toMatchObject({ state: 'running', progress: 25 });
    runs[1].reject('download incomplete: 2048/4096 bytes');
    await again;
    expect(store().downloads.t1).toMatchObject({ state: 'failed', error: 'download incomplete: 2048/4096 bytes' });
    expect(store().error).toBe('download incomplete: 2048/4096 bytes');
    expect(fake.callsOf('DownloadFile')).toEqual([
      ['t1', '/save/a.bin'],
      ['t1', '/save/a.bin'],
    ]);
  });

  it('a download that ends after an account change leaves nothing behind', async () => {
    const run = deferred();
    fake.handle('DownloadFile', () => run.promise).handle('Logout', () => null);
    const going = store().downloadFile('t1', '/save/a.bin', record);
    await useAuthStore.getState().logout();
    run.reject('download paused');
    await going;
    expect(store().downloads).toEqual({});
  });
});

describe('"Download All" of an inbound folder', () => {
  const inbound = (): FolderGroup => {
    const g = folder('F', ['a', 'b', 'c', 'd'], 'inbound');
    g.files[0] = { ...g.files[0], status: 'completed', bytesSent: 1000 };
    g.files[2] = { ...g.files[2], status: 'cancelled' };
    return g;
  };
  const fetched = () => fake.callsOf('DownloadFolder').map((c) => (c[2] as { transferId: string }[])[0].transferId);
  const toasts = () => useToastStore.getState().toasts.map((t) => [t.type, t.message]);

  beforeEach(() => {
    fake.handle('GetIncomingTransfers', () => []);
  });

  it('fetches only the files still available, one by one, from 0 %, and names the missing ones', async () => {
    const g = inbound();
    g.files[1] = { ...g.files[1], bytesSent: 700, uploadedBytes: 1000 };
    // A file the service lists as declined is no longer available either.
    const e = { ...g.files[3], transferId: 'e', relativePath: 'dir/e' };
    g.files.push(e);
    useTransferStore.setState({ folders: [g], incoming: [{ ...transfer('e'), status: 'declined' }] });
    let seenAtStart: number | undefined;
    fake.handle('DownloadFolder', (_t, _n, files) => {
      seenAtStart ??= store().folders[0].files[1].bytesSent;
      const id = (files as { transferId: string }[])[0].transferId;
      return id === 'd' ? Promise.reject('failed to download dir/d: download error 404: not found') : null;
    });
    await store().downloadFolder('F', '/in');
    expect(fetched()).toEqual(['b', 'd']);
    expect(seenAtStart).toBe(0);
    expect(fake.callsOf('DownloadFolder')[0].slice(0, 2)).toEqual(['/in', 'folder F']);
    expect(store().folders[0].files.map((f) => f.status)).toEqual(['completed', 'completed', 'cancelled', 'failed', 'pending']);
    // The sender's upload is kept as it was.
    expect(store().folders[0].files[1].uploadedBytes).toBe(1000);
    expect(toasts()).toEqual([
      ['error', 'Not downloaded from folder F: dir/d (download error 404: not found), dir/c (cancelled)'],
    ]);
    expect(store().folders[0].download).toEqual({ target: '/in', state: 'stopped' });
    expect(fake.callsOf('GetIncomingTransfers')).toHaveLength(1);
  });

  it('all there: "done", no toast, and the list is fetched again', async () => {
    useTransferStore.setState({ folders: [folder('F', ['a', 'b'], 'inbound')] });
    fake.handle('DownloadFolder', () => null);
    await store().downloadFolder('F', '/in');
    expect(store().folders[0].download).toEqual({ target: '/in', state: 'done' });
    expect(toasts()).toEqual([]);
    expect(fake.callsOf('GetIncomingTransfers')).toHaveLength(1);
  });

  it('a pause stops after the current file; the next run resumes it and goes on', async () => {
    useTransferStore.setState({ folders: [folder('F', ['a', 'b', 'c'], 'inbound')] });
    const runs: Deferred[] = [];
    fake
      .handle('DownloadFolder', () => {
        const d = deferred();
        runs.push(d);
        return d.promise;
      })
      .handle('PauseDownload', (id) => {
        runs[runs.length - 1].reject('failed to download dir/b: download paused');
        return id === 'b' ? null : Promise.reject('wrong file');
      });
    const going = store().downloadFolder('F', '/in');
    await settle();
    runs[0].resolve(null);
    await settle();
    expect(store().folders[0].download).toEqual({ target: '/in', state: 'running', currentId: 'b' });
    await store().pauseFolder('F');
    await going;
    expect(store().folders[0].download).toEqual({ target: '/in', state: 'paused' });
    expect(toasts()).toEqual([]);
    expect(fake.callsOf('PauseDownload')).toEqual([['b']]);

    const again = store().downloadFolder('F', '/in');
    await settle();
    runs[2].resolve(null);
    await settle();
    runs[3].resolve(null);
    await again;
    expect(fetched()).toEqual(['a', 'b', 'b', 'c']);
    expect(store().folders[0].download?.state).toBe('done');
    expect(fake.callsOf('GetIncomingTransfers')).toHaveLength(2);
  });

  it('a file the sender cancels while the download runs is skipped and named', async () => {
    useTransferStore.setState({ folders: [folder('F', ['a', 'b'], 'inbound')] });
    fake.handle('DownloadFolder', () => {
      store().updateFolderFile('b', { status: 'cancelled' });
      return null;
    });
    await store().downloadFolder('F', '/in');
    expect(fetched()).toEqual(['a']);
    expect(toasts()).toEqual([['error', 'Not downloaded from folder F: dir/b (cancelled)']]);
  });
});
