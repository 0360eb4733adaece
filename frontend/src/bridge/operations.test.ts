import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeRuntime, type FakeRuntime } from '../test/fakeRuntime';
import * as ops from './operations';
import { missingRuntimeText, subscribeEvent } from './runtime';

let fake: FakeRuntime;
beforeEach(() => {
  fake = installFakeRuntime();
});
afterEach(() => {
  delete window.tamrok;
});

describe('bridge wrappers', () => {
  // [wrapper call, operation name, arguments the process receives]
  const cases: [() => Promise<unknown>, string, unknown[]][] = [
    [() => ops.Login('a@b.c', 'pw'), 'Login', ['a@b.c', 'pw']],
    [() => ops.Register('fox', 'a@b.c', 'pw'), 'Register', ['fox', 'a@b.c', 'pw']],
    [() => ops.StartGoogleLogin(), 'StartGoogleLogin', []],
    [() => ops.PollGoogleLogin('st'), 'PollGoogleLogin', ['st']],
    [() => ops.Logout(), 'Logout', []],
    [() => ops.GetCurrentUser(), 'GetCurrentUser', []],
    [() => ops.UpdateProfile('new'), 'UpdateProfile', ['new']],
    [() => ops.KeepSession(true), 'KeepSession', [true]],
    [() => ops.SessionStoreAvailable(), 'SessionStoreAvailable', []],
    [() => ops.RestoreSession(), 'RestoreSession', []],
    [() => ops.SearchUsers('q', 2, 20), 'SearchUsers', ['q', 2, 20]],
    [() => ops.GetContacts(), 'GetContacts', []],
    [() => ops.GetPendingContacts(), 'GetPendingContacts', []],
    [() => ops.SendContactRequest('u1'), 'SendContactRequest', ['u1']],
    [() => ops.AcceptContactRequest('u1'), 'AcceptContactRequest', ['u1']],
    [() => ops.RemoveContact('u1'), 'RemoveContact', ['u1']],
    [() => ops.GetNotifications(1, 50), 'GetNotifications', [1, 50]],
    [() => ops.MarkNotificationRead('n1'), 'MarkNotificationRead', ['n1']],
    [() => ops.MarkAllNotificationsRead(), 'MarkAllNotificationsRead', []],
    [() => ops.GetTransferHistory(), 'GetTransferHistory', []],
    [() => ops.GetIncomingTransfers(), 'GetIncomingTransfers', []],
    [() => ops.AcceptTransfer('t1'), 'AcceptTransfer', ['t1']],
    [() => ops.DeclineTransfer('t1'), 'DeclineTransfer', ['t1']],
    [() => ops.CancelTransfer('t1'), 'CancelTransfer', ['t1']],
    [() => ops.SendFile('u1', '/tmp/a.txt'), 'SendFile', ['u1', '/tmp/a.txt']],
    [() => ops.SendFolder('/tmp/dir', 'u1'), 'SendFolder', ['/tmp/dir', 'u1']],
    [() => ops.DownloadFile('t1', '/tmp/a.txt'), 'DownloadFile', ['t1', '/tmp/a.txt']],
    [
      () => ops.DownloadFolder('/save', 'dir', [{ transferId: 't1', relativePath: 'a', fileSize: 3 }]),
      'DownloadFolder',
      ['/save', 'dir', [{ transferId: 't1', relativePath: 'a', fileSize: 3 }]],
    ],
    [() => ops.IsDir('/tmp'), 'IsDir', ['/tmp']],
    [() => ops.ShowInFolder('/tmp/a.txt'), 'ShowInFolder', ['/tmp/a.txt']],
    [() => ops.PickDirectory(), 'PickDirectory', []],
    [() => ops.PickSaveLocation('a.txt'), 'PickSaveLocation', ['a.txt']],
  ];

  it.each(cases)('%#: calls %s with its arguments in order', async (invoke, name, args) => {
    fake.handle(name, () => null);
    await invoke();
    expect(fake.calls).toEqual([{ name, args }]);
  });

  it('passes a rejection on as the operation error text', async () => {
    fake.handle('Login', () => Promise.reject('invalid credentials'));
    await expect(ops.Login('a', 'b')).rejects.toBe('invalid credentials');
  });

  it('turns lists that arrive as null into empty lists', async () => {
    for (const name of ['GetContacts', 'GetPendingContacts', 'GetTransferHistory', 'GetIncomingTransfers']) {
      fake.handle(name, () => null);
    }
    fake.handle('SearchUsers', () => ({ users: null, total: 0 }));
    fake.handle('GetNotifications', () => ({ notifications: null, unread: 2, total: 3 }));
    expect(await ops.GetContacts()).toEqual([]);
    expect(await ops.GetPendingContacts()).toEqual([]);
    expect(await ops.GetTransferHistory()).toEqual([]);
    expect(await ops.GetIncomingTransfers()).toEqual([]);
    expect(await ops.SearchUsers('q', 1, 20)).toEqual({ users: [], total: 0 });
    expect(await ops.GetNotifications(1, 50)).toEqual({ notifications: [], unread: 2, total: 3 });
  });
});

describe('without a desktop runtime', () => {
  it('calls reject with a text and subscriptions are inert', async () => {
    delete window.tamrok;
    await expect(ops.GetContacts()).rejects.toBe(missingRuntimeText);
    const unsubscribe = subscribeEvent('relay-progress', () => {});
    expect(unsubscribe).not.toThrow();
  });
});
