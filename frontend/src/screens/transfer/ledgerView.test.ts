import { describe, expect, it } from 'vitest';
import type { TransferEntryState } from '../../bridge/records';
import { entry, folderEntry } from '../../test/records';
import { cardStatus, downloadOf, folderFilesToFetch, folderGroupOf, onIncomingScreen, onSendScreen, transferOf } from './ledgerView';

const states: TransferEntryState[] = [
  'uploading', 'sent', 'peer-uploading', 'ready', 'downloading', 'paused', 'interrupted', 'done', 'failed', 'cancelled', 'declined',
];

describe('which screen lists an entry', () => {
  it('single files: own sends while running or failed; peer uploads on the send screen; receives to act on', () => {
    const listed = (dir: 'send' | 'receive', where: typeof onSendScreen) =>
      states.filter((state) => where(entry('x', { direction: dir, state })));
    expect(listed('send', onSendScreen)).toEqual(['uploading', 'failed']);
    expect(listed('receive', onSendScreen)).toEqual(['peer-uploading', 'interrupted']);
    expect(listed('receive', onIncomingScreen)).toEqual(['ready', 'downloading', 'paused', 'failed']);
    expect(listed('send', onIncomingScreen)).toEqual([]);
  });

  it('folders stay until dismissed, except a send cancelled here with "Cancel All"', () => {
    for (const state of states) {
      expect(onIncomingScreen(folderEntry('F', ['a'], { direction: 'receive', state }))).toBe(true);
      expect(onSendScreen(folderEntry('F', ['a'], { state }))).toBe(true);
    }
    expect(onSendScreen(folderEntry('F', ['a'], { state: 'cancelled', cancelled_by: 'me' }))).toBe(false);
    expect(onSendScreen(folderEntry('F', ['a'], { state: 'cancelled', cancelled_by: 'peer' }))).toBe(true);
    expect(onSendScreen(folderEntry('F', ['a'], { direction: 'receive' }))).toBe(false);
  });
});

describe('entries as the existing cards read them', () => {
  it.each([
    [{ state: 'uploading' }, 'uploading'],
    [{ state: 'peer-uploading' }, 'uploading'],
    [{ state: 'sent' }, 'completed'],
    [{ state: 'done' }, 'completed'],
    [{ state: 'ready' }, 'pending'],
    [{ state: 'ready', accepted: true }, 'in_progress'],
    [{ state: 'failed' }, 'failed'],
    [{ state: 'interrupted' }, 'interrupted'],
  ] as const)('%o shows as %s', (fields, status) => {
    expect(cardStatus(entry('x', fields))).toBe(status);
  });

  it('a received file: waiting, accepted, and its own download with the reason of a failure', () => {
    expect(transferOf(entry('r', { direction: 'receive', state: 'ready' })).status).toBe('pending');
    expect(transferOf(entry('r', { direction: 'receive', state: 'ready', accepted: true })).status).toBe('in_progress');
    expect(downloadOf(entry('r', { state: 'ready' }))).toBeUndefined();
    expect(downloadOf(entry('r', { state: 'downloading', done: 250, path: '/dl/r' }))).toMatchObject({
      state: 'running', bytes: 250, progress: 25, path: '/dl/r', error: undefined,
    });
    expect(downloadOf(entry('r', { state: 'paused', done: 500 }))).toMatchObject({ state: 'paused', progress: 50 });
    expect(downloadOf(entry('r', { state: 'failed', error: 'disk full' }))).toMatchObject({ state: 'failed', error: 'disk full' });
  });

  it('a received folder: the sender\'s bytes apart from this side\'s, per-file speed and reasons', () => {
    const F = folderEntry('F', [], {
      direction: 'receive',
      state: 'downloading',
      path: '/dl/photos',
      files: [
        entry('a', { direction: 'receive', state: 'peer-uploading', done: 300 }),
        entry('b', { direction: 'receive', state: 'downloading', done: 400, speed: 80 }),
        entry('c', { direction: 'receive', state: 'failed', error: 'failed to download c: 500' }),
        entry('d', { direction: 'receive', state: 'cancelled' }),
        entry('e', { direction: 'receive', state: 'done', done: 1000 }),
      ],
    });
    const g = folderGroupOf(F);
    expect(g).toMatchObject({ folderId: 'F', direction: 'inbound', peerId: 'bob', download: { target: '/dl/photos', state: 'running' } });
    expect(g.files.map((f) => [f.transferId, f.status, f.bytesSent, f.uploadedBytes, f.speedBps])).toEqual([
      ['a', 'pending', 0, 300, undefined],
      ['b', 'pending', 400, 1000, 80],
      ['c', 'failed', 0, 1000, undefined],
      ['d', 'cancelled', 0, 1000, undefined],
      ['e', 'completed', 1000, 1000, undefined],
    ]);
    expect(g.files[2].error).toBe('failed to download c: 500');
    expect(folderFilesToFetch(F).map((f) => f.id)).toEqual(['a', 'b', 'c']);
    expect(folderGroupOf({ ...F, state: 'ready', path: '' }).download).toBeUndefined();
  });

  it('a sent folder: stored files count as complete, with their source for Retry', () => {
    const g = folderGroupOf(
      folderEntry('F', [], {
        files: [
          entry('a', { state: 'sent', done: 1000 }),
          entry('b', { state: 'failed', error: 'read failed', path: '/src/b' }),
        ],
      }),
    );
    expect(g.direction).toBe('outbound');
    expect(g.files.map((f) => [f.status, f.error, f.path])).toEqual([
      ['completed', undefined, '/home/ann/a.bin'],
      ['failed', 'read failed', '/src/b'],
    ]);
  });
});
