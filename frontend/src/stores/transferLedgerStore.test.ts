import { beforeEach, describe, expect, it } from 'vitest';
import { deferred, installFakeRuntime, type FakeRuntime } from '../test/fakeRuntime';
import { entry, folderEntry } from '../test/records';
import { resetStores } from '../test/resetStores';
import { resetAccountState } from './accountReset';
import {
  ledgerEntries,
  mergeFiles,
  runningCount,
  signOutQuestion,
  useTransferLedgerStore,
} from './transferLedgerStore';

const ledger = () => useTransferLedgerStore.getState();
const ids = () => ledgerEntries(ledger()).map((e) => e.id);
let fake: FakeRuntime;

beforeEach(() => {
  resetStores();
  fake = installFakeRuntime();
});

describe('transfer ledger mirror', () => {
  it('takes the snapshot in its order, then events update, add at the top and remove', async () => {
    fake.handle('ListTransfers', () => [entry('b'), entry('a', { files: null as never })]);
    await ledger().loadSnapshot();
    expect(ledger().status).toBe('loaded');
    expect(ids()).toEqual(['b', 'a']);
    expect(ledger().entries.a.files).toEqual([]);

    ledger().applyUpdate(entry('a', { done: 500, speed: 250 }));
    ledger().applyUpdate(entry('c'));
    expect(ids()).toEqual(['c', 'b', 'a']);
    expect(ledger().entries.a).toMatchObject({ done: 500, speed: 250 });

    ledger().applyRemoval('b');
    ledger().applyRemoval('never-known');
    expect(ids()).toEqual(['c', 'a']);
  });

  it('a snapshot answered late never undoes what events said meanwhile', async () => {
    const answer = deferred<unknown>();
    fake.handle('ListTransfers', () => answer.promise);
    const loading = ledger().loadSnapshot();
    expect(ledger().status).toBe('loading');
    ledger().applyUpdate(entry('a', { state: 'cancelled', cancelled_by: 'me' }));
    ledger().applyRemoval('gone');
    ledger().applyUpdate(folderEntry('F', ['f2'], { state: 'uploading' }));
    answer.resolve([
      entry('a', { state: 'uploading' }),
      entry('gone', { state: 'done' }),
      folderEntry('F', ['f1', 'f2', 'f3'], { state: 'sent' }),
      entry('old', { state: 'done' }),
    ]);
    await loading;
    expect(ids()).toEqual(['F', 'a', 'old']);
    expect(ledger().entries.a.state).toBe('cancelled');
    // The folder keeps its own state; the listed files fill in the ones events did not tell.
    expect(ledger().entries.F.state).toBe('uploading');
    expect(ledger().entries.F.files.map((f) => f.id)).toEqual(['f1', 'f2', 'f3']);
  });

  it('a refused snapshot leaves the mirror unavailable, a later one loads it', async () => {
    fake.handle('ListTransfers', () => Promise.reject('not authenticated'));
    await ledger().loadSnapshot();
    expect(ledger()).toMatchObject({ status: 'unavailable', reason: 'not authenticated' });
    fake.handle('ListTransfers', () => [entry('a')]);
    await ledger().loadSnapshot();
    expect(ledger().status).toBe('loaded');
    expect(ids()).toEqual(['a']);
  });

  it('a sign-out empties it, and an answer for the account before lands nowhere', async () => {
    const answer = deferred<unknown>();
    fake.handle('ListTransfers', () => answer.promise);
    ledger().applyUpdate(entry('x'));
    const loading = ledger().loadSnapshot();
    resetAccountState();
    answer.resolve([entry('a')]);
    await loading;
    expect(ids()).toEqual([]);
    expect(ledger().status).toBe('idle');
  });
});

describe('folder updates merge their files by ID', () => {
  it('changed files replace theirs in place, new ones go to the end, others stay', () => {
    ledger().applyUpdate(folderEntry('F', ['f1', 'f2', 'f3']));
    const f2 = entry('f2', { state: 'failed', error: 'read failed' });
    const f4 = entry('f4');
    ledger().applyUpdate({ ...folderEntry('F', []), done: 1500, files: [f2, f4] });
    const F = ledger().entries.F;
    expect(F.done).toBe(1500);
    expect(F.files.map((f) => [f.id, f.state])).toEqual([
      ['f1', 'uploading'],
      ['f2', 'failed'],
      ['f3', 'uploading'],
      ['f4', 'uploading'],
    ]);
    // A file update is no folder: a file entry replaces its files wholesale.
    ledger().applyUpdate(entry('plain', { files: [entry('q')] }));
    ledger().applyUpdate(entry('plain'));
    expect(ledger().entries.plain.files).toEqual([]);
  });

  it('mergeFiles keeps the same list when nothing changed', () => {
    const known = [entry('a')];
    expect(mergeFiles(known, [])).toBe(known);
  });
});

describe('signing out while transfers run', () => {
  it('counts own uploads and downloads only, a folder once', () => {
    const states = ['uploading', 'downloading', 'sent', 'peer-uploading', 'ready', 'paused', 'interrupted', 'done', 'failed'] as const;
    states.forEach((state, i) => ledger().applyUpdate(entry(`e${i}`, { state })));
    ledger().applyUpdate(folderEntry('F', ['f1', 'f2'], { state: 'uploading' }));
    expect(runningCount(ledger())).toBe(3);
  });

  it.each([
    [0, null],
    [1, '1 transfer is running. Sign out anyway?'],
    [2, '2 transfers are running. Sign out anyway?'],
  ])('%i running: %s', (n, question) => {
    expect(signOutQuestion(n)).toBe(question);
  });
});
