import { installFakeRuntime, type FakeRuntime } from './fakeRuntime';

/** A fake runtime that answers every reload of the signed-in frame with empty data. */
export function installSignedInRuntime(): FakeRuntime {
  return installFakeRuntime()
    .handle('GetCurrentUser', () => ({ id: 'u1', username: 'blue fox', email: 'f@x.io', online: true }))
    .handle('GetContacts', () => [])
    .handle('GetPendingContacts', () => [])
    .handle('GetNotifications', () => ({ notifications: [], unread: 0, total: 0 }))
    .handle('GetIncomingTransfers', () => [])
    .handle('GetTransferHistory', () => [])
    .handle('Logout', () => null);
}
