import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeRuntime, settle, type FakeRuntime } from '../../test/fakeRuntime';
import { active, contact, folder, notification, transfer } from '../../test/records';
import { resetStores } from '../../test/resetStores';
import { useAuthStore } from '../../stores/authStore';
import { useContactsStore } from '../../stores/contactsStore';
import { useNotificationStore } from '../../stores/notificationStore';
import { useToastStore } from '../../stores/toastStore';
import { useTransferStore, type ActiveTransfer, type FolderGroup } from '../../stores/transferStore';
import { eventHandlers } from './eventHandlers';

const NOW = '2026-05-01T10:00:00.000Z';
let fake: FakeRuntime;

// Payloads go in as the runtime would hand them over, malformed ones included.
const fire = (event: string, payload: unknown) =>
  (eventHandlers as unknown as Record<string, (p: unknown) => void>)[event](payload);

beforeEach(() => {
  resetStores();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(NOW));
  useAuthStore.setState({ user: { user_id: 'me' } });
  fake = installFakeRuntime()
    .handle('GetIncomingTransfers', () => [transfer('in1')])
    .handle('GetTransferHistory', () => [transfer('h1')])
    .handle('GetNotifications', () => ({ notifications: [notification('n1')], unread: 1, total: 1 }))
    .handle('GetContacts', () => [contact('c1')])
    .handle('GetPendingContacts', () => [contact('p1')]);
});
afterEach(() => {
  vi.useRealTimers();
});

interface Start {
  active?: ActiveTransfer[];
  folders?: FolderGroup[];
}
interface Expect {
  active?: ActiveTransfer[];
  folders?: FolderGroup[];
  /** Bound operations started by the handler, in order. */
  calls?: string[];
  toasts?: [string, string][];
}

const withFile = (g: FolderGroup, index: number, changes: object): FolderGroup => ({
  ...g,
  files: g.files.map((f, i) => (i === index ? { ...f, ...changes } : f)),
});
const f1 = folder('F', ['x', 'y']);
const progressed = withFile(f1, 0, { bytesSent: 300 });
const placeholder: ActiveTransfer = {
  transfer: { id: '/home/me/a.txt', filename: 'a.txt', file_size: 0, status: 'in_progress', sender_id: '', recipient_id: 'u2' },
  progress: 0,
  direction: 'outbound',
  sourcePath: '/home/me/a.txt',
};
const inboundEntry = (id: string, filename: string, size: number, progress: number): ActiveTransfer => ({
  transfer: { id, filename, file_size: size, status: 'uploading', sender_id: '', recipient_id: '', created_at: NOW },
  progress,
  direction: 'inbound',
});
const announced = {
  folderId: 'G',
  folderName: 'photos',
  files: [
    { transferId: 'g1', relativePath: 'a.jpg', fileSize: 10 },
    { transferId: 'g2', relativePath: 'sub/b.jpg', fileSize: 20 },
  ],
};
const group = (direction: 'inbound' | 'outbound'): FolderGroup => ({
  folderId: 'G',
  folderName: 'photos',
  direction,
  files: [
    { transferId: 'g1', relativePath: 'a.jpg', fileSize: 10, bytesSent: 0, uploadedBytes: 0, status: 'pending' },
    { transferId: 'g2', relativePath: 'sub/b.jpg', fileSize: 20, bytesSent: 0, uploadedBytes: 0, status: 'pending' },
  ],
  ...(direction === 'inbound' ? { peerId: 'peer' } : {}),
});
const ownSend: ActiveTransfer = { ...placeholder, transfer: { ...placeholder.transfer, id: 'tx9' } };

// [what, event, payload, stores before, stores after]
const cases: [string, string, unknown, Start, Expect][] = [
  // relay-progress
  ['progress sets an active entry unrounded', 'relay-progress', { transfer_id: 't1', progress: 37.5 }, { active: [active('t1')] }, { active: [active('t1', 37.5)] }],
  ['progress from bytes and size', 'relay-progress', { transfer_id: 't1', bytes_read: 25, size: 200 }, { active: [active('t1')] }, { active: [active('t1', 12.5)] }],
  ['progress with size 0 is 0', 'relay-progress', { transfer_id: 't1', bytes_read: 25, size: 0 }, { active: [active('t1', 40)] }, { active: [active('t1', 0)] }],
  ['progress without numbers changes nothing', 'relay-progress', { transfer_id: 't1', bytes_read: 25 }, { active: [active('t1', 40)] }, { active: [active('t1', 40)] }],
  ['progress for an unknown ID changes nothing', 'relay-progress', { transfer_id: 'dl', bytes_read: 5, size: 10, progress: 50 }, { active: [active('t1')] }, { active: [active('t1')] }],
  ['progress of a folder file sets bytesSent', 'relay-progress', { transfer_id: 'x', bytes_read: 300, size: 1000, progress: 30 }, { folders: [f1] }, { folders: [progressed] }],
  ['progress of a folder file without bytes sets 0', 'relay-progress', { transfer_id: 'x', progress: 30 }, { folders: [progressed] }, { folders: [f1] }],
  ['progress without transfer_id is ignored', 'relay-progress', { bytes_read: 5, size: 10, progress: 50 }, { active: [active('t1')] }, { active: [active('t1')] }],
  ['progress with an empty transfer_id is ignored', 'relay-progress', { transfer_id: '', progress: 50 }, { active: [active('')] }, { active: [active('')] }],
  ['progress without a payload is ignored', 'relay-progress', undefined, { active: [active('t1')] }, { active: [active('t1')] }],
  [
    'the first progress of an own upload joins its card',
    'relay-progress',
    { transfer_id: 'tx9', filename: 'a.txt', size: 4096, bytes_read: 1024, progress: 25 },
    { active: [placeholder] },
    { active: [{ ...placeholder, transfer: { ...placeholder.transfer, id: 'tx9', file_size: 4096 }, progress: 25 }] },
  ],
  // relay-upload-progress
  ['a peer upload adds an inbound entry', 'relay-upload-progress', { transfer_id: 'p1', filename: 'big.iso', size: 400, bytes_read: 100, progress: 99 }, {}, { active: [inboundEntry('p1', 'big.iso', 400, 25)] }],
  ['a peer upload without name or size', 'relay-upload-progress', { transfer_id: 'p1', filename: '', bytes_read: 100 }, {}, { active: [inboundEntry('p1', 'Unknown', 0, 0)] }],
  ['a peer upload of size 0 stays at 0', 'relay-upload-progress', { transfer_id: 'p1', filename: 'e', size: 0, bytes_read: 0 }, {}, { active: [inboundEntry('p1', 'e', 0, 0)] }],
  ['a known peer upload only moves on', 'relay-upload-progress', { transfer_id: 'p1', filename: 'other', size: 400, bytes_read: 200 }, { active: [inboundEntry('p1', 'big.iso', 400, 25)] }, { active: [inboundEntry('p1', 'big.iso', 400, 50)] }],
  // The sender's upload of a folder file is kept apart from this side's download of it.
  ['a peer upload of a folder file sets uploadedBytes only', 'relay-upload-progress', { transfer_id: 'x', size: 1000, bytes_read: 300 }, { folders: [f1] }, { folders: [withFile(f1, 0, { uploadedBytes: 300 })], active: [] }],
  // relay-ready
  ['ready removes the card and reloads incoming', 'relay-ready', { transfer_id: 't1' }, { active: [active('t1'), active('t2')] }, { active: [active('t2')], calls: ['GetIncomingTransfers'] }],
  ['ready of a folder file sets it back to pending, uploaded in full', 'relay-ready', { transfer_id: 'x' }, { folders: [withFile(progressed, 0, { status: 'failed' })] }, { folders: [withFile(progressed, 0, { uploadedBytes: 1000 })], calls: ['GetIncomingTransfers'] }],
  ['ready without an ID does nothing', 'relay-ready', {}, { active: [active('t1')] }, { active: [active('t1')], calls: [] }],
  // relay-complete
  ['complete removes the card and reloads incoming and history', 'relay-complete', { transfer_id: 't1' }, { active: [active('t1')] }, { active: [], calls: ['GetIncomingTransfers', 'GetTransferHistory'] }],
  ['complete leaves an own send whose call still runs to that call', 'relay-complete', { transfer_id: 'tx9' }, { active: [ownSend] }, { active: [ownSend] }],
  ['complete leaves folder files alone', 'relay-complete', { transfer_id: 'x' }, { folders: [progressed] }, { folders: [progressed], calls: ['GetIncomingTransfers', 'GetTransferHistory'] }],
  // relay-cancelled
  ['cancelled removes the card', 'relay-cancelled', { transfer_id: 't1' }, { active: [active('t1')] }, { active: [], calls: [] }],
  ['cancelled marks a folder file', 'relay-cancelled', { transfer_id: 'y' }, { folders: [f1] }, { folders: [withFile(f1, 1, { status: 'cancelled' })] }],
  // notifications and contacts
  ['notification reloads notifications', 'notification', { title: 't', message: 'm' }, {}, { calls: ['GetNotifications'] }],
  ['contact request by name', 'contact-request', { username: 'fox', user_id: 'u7' }, {}, { calls: ['GetContacts', 'GetPendingContacts'], toasts: [['info', 'New contact request from fox']] }],
  ['contact request with only a user ID, never shown', 'contact-request', { username: '', user_id: 'u7' }, {}, { toasts: [['info', 'New contact request from someone']] }],
  ['contact request without a payload', 'contact-request', undefined, {}, { calls: ['GetContacts', 'GetPendingContacts'], toasts: [['info', 'New contact request from someone']] }],
  ['contact request with an empty payload', 'contact-request', {}, {}, { toasts: [['info', 'New contact request from someone']] }],
  ['contact accepted', 'contact-accepted', { title: 't' }, {}, { calls: ['GetContacts', 'GetPendingContacts'], toasts: [['success', 'Contact request accepted']] }],
  ['offline delivery', 'offline-delivery-ready', undefined, {}, { calls: ['GetIncomingTransfers', 'GetNotifications'] }],
  // folder files
  ['file complete with size', 'folder-file-complete', { transfer_id: 'x', size: 1000 }, { folders: [progressed] }, { folders: [withFile(f1, 0, { bytesSent: 1000, status: 'completed' })] }],
  ['file complete without size keeps bytesSent', 'folder-file-complete', { transfer_id: 'x' }, { folders: [progressed] }, { folders: [withFile(progressed, 0, { status: 'completed' })] }],
  ['file complete with size 0 keeps bytesSent', 'folder-file-complete', { transfer_id: 'x', size: 0 }, { folders: [progressed] }, { folders: [withFile(progressed, 0, { status: 'completed' })] }],
  ['file complete of no folder removes the card', 'folder-file-complete', { transfer_id: 't1' }, { active: [active('t1')], folders: [f1] }, { active: [], folders: [f1] }],
  ['file error marks the file failed', 'folder-file-error', { transfer_id: 'y', error: 'x' }, { folders: [f1] }, { folders: [withFile(f1, 1, { status: 'failed' })] }],
  ['a file skipped as cancelled is cancelled, not failed', 'folder-file-error', { transfer_id: 'y', error: 'cancelled' }, { folders: [f1] }, { folders: [withFile(f1, 1, { status: 'cancelled' })] }],
  ['an error after a cancel keeps the file cancelled', 'folder-file-error', { transfer_id: 'y', error: 'upload cancelled' }, { folders: [withFile(f1, 1, { status: 'cancelled' })] }, { folders: [withFile(f1, 1, { status: 'cancelled' })] }],
  ['file error of no folder does nothing', 'folder-file-error', { transfer_id: 't1' }, { active: [active('t1')], folders: [f1] }, { active: [active('t1')], folders: [f1] }],
  // folder-transfer
  ['own folder send is outbound, no toast', 'folder-transfer', { ...announced, from: 'me' }, {}, { folders: [group('outbound')], calls: [], toasts: [] }],
  ['an announcement without from is outbound', 'folder-transfer', announced, {}, { folders: [group('outbound')], toasts: [] }],
  ['a peer folder is inbound', 'folder-transfer', { ...announced, from: 'peer' }, {}, { folders: [group('inbound')], calls: ['GetNotifications', 'GetIncomingTransfers'], toasts: [['info', 'Incoming folder: photos']] }],
  ['an announcement without files is ignored', 'folder-transfer', { folderId: 'G', folderName: 'photos', from: 'peer' }, {}, { folders: [], calls: [], toasts: [] }],
  ['a repeated announcement adds a second group', 'folder-transfer', { ...announced, from: 'me' }, { folders: [group('outbound')] }, { folders: [group('outbound'), group('outbound')] }],
  [
    'a repeated announcement drops cards of files already held',
    'folder-transfer',
    { ...announced, from: 'me' },
    { folders: [group('outbound')], active: [active('g1'), active('t1')] },
    { active: [active('t1')] },
  ],
];

describe('EventBridge handlers', () => {
  it.each(cases)('%s', async (_, event, payload, start, want) => {
    useTransferStore.setState({ active: start.active ?? [], folders: start.folders ?? [] });
    fire(event, payload);
    const t = useTransferStore.getState();
    if (want.active) expect(t.active).toEqual(want.active);
    if (want.folders) expect(t.folders).toEqual(want.folders);
    if (want.calls) expect(fake.calls.map((c) => c.name)).toEqual(want.calls);
    if (want.toasts) expect(useToastStore.getState().toasts.map((x) => [x.type, x.message])).toEqual(want.toasts);
    await settle();
  });

  it('reloads started by handlers land in their stores', async () => {
    fire('offline-delivery-ready', undefined);
    fire('contact-accepted', {});
    await settle();
    expect(useTransferStore.getState().incoming).toEqual([transfer('in1')]);
    expect(useNotificationStore.getState().items).toEqual([notification('n1')]);
    expect(useContactsStore.getState().pendingRequests).toEqual([contact('p1')]);
  });

  it('two peer progress events for a new ID create one entry', () => {
    fire('relay-upload-progress', { transfer_id: 'p1', filename: 'a', size: 10, bytes_read: 2 });
    fire('relay-upload-progress', { transfer_id: 'p1', filename: 'a', size: 10, bytes_read: 6 });
    expect(useTransferStore.getState().active).toEqual([inboundEntry('p1', 'a', 10, 60)]);
  });

  it('a folder that becomes complete is announced once; a failed file too', async () => {
    const { useAnnouncementStore } = await import('../../stores/announcementStore');
    const said = () => useAnnouncementStore.getState();
    fire('folder-transfer', { ...announced, from: 'peer' });
    fire('folder-file-complete', { transfer_id: 'g1' });
    expect(said().count).toBe(0);
    fire('folder-file-complete', { transfer_id: 'g2' });
    expect(said()).toMatchObject({ text: 'photos received', count: 1 });
    fire('folder-file-complete', { transfer_id: 'g2' });
    expect(said().count).toBe(1);
    fire('folder-transfer', { ...announced, folderId: 'H', files: [{ transferId: 'h1', relativePath: 'x.txt', fileSize: 1 }], from: 'me' });
    fire('folder-file-error', { transfer_id: 'h1' });
    fire('folder-file-error', { transfer_id: 'h1' });
    expect(said()).toMatchObject({ text: 'x.txt failed', count: 2 });
  });

  it('an own folder names the recipient this page sends it to, a peer folder its sender', async () => {
    const { noteFolderSend } = await import('../../stores/folderSends');
    const endNote = noteFolderSend('photos', 'rita');
    fire('folder-transfer', { ...announced, from: 'me' });
    endNote();
    fire('folder-transfer', { ...announced, folderId: 'H', from: 'me' });
    fire('folder-transfer', { ...announced, folderId: 'I', from: 'peer' });
    expect(useTransferStore.getState().folders.map((g) => [g.folderId, g.direction, g.peerId])).toEqual([
      ['G', 'outbound', 'rita'],
      ['H', 'outbound', undefined],
      ['I', 'inbound', 'peer'],
    ]);
  });

  it('progress that follows an announcement in the same turn finds the folder', () => {
    fire('folder-transfer', { ...announced, from: 'me' });
    fire('relay-progress', { transfer_id: 'g2', filename: 'sub/b.jpg', bytes_read: 8, size: 20, progress: 40 });
    fire('folder-file-complete', { transfer_id: 'g1' });
    fire('folder-file-error', { transfer_id: 'g2' });
    const files = useTransferStore.getState().folders[0].files;
    expect(files.map((f) => [f.transferId, f.bytesSent, f.status])).toEqual([
      ['g1', 0, 'completed'],
      ['g2', 8, 'failed'],
    ]);
    expect(useTransferStore.getState().active).toEqual([]);
  });
});
