import type { Contact, Notification, Transfer, TransferEntry } from '../bridge/records';
import type { ActiveTransfer, FolderGroup } from '../stores/transferStore';

export const contact = (userId: string, username = `user ${userId}`): Contact => ({
  id: `c-${userId}`,
  user_id: userId,
  username,
  online: false,
});

export const notification = (id: string, read = false, created_at = '2026-01-01T00:00:00Z'): Notification => ({
  id,
  type: 'system',
  title: `title ${id}`,
  message: `message ${id}`,
  read,
  created_at,
});

export const transfer = (id: string, status = 'pending'): Transfer => ({
  id,
  sender_id: 's1',
  filename: `${id}.bin`,
  file_size: 100,
  status,
  created_at: '2026-01-01T00:00:00Z',
});

export const active = (id: string, progress = 0, direction: ActiveTransfer['direction'] = 'outbound'): ActiveTransfer => ({
  transfer: { id, filename: `${id}.bin`, file_size: 100, status: 'in_progress' },
  progress,
  direction,
});

export const folder = (folderId: string, ids: string[], direction: FolderGroup['direction'] = 'outbound'): FolderGroup => ({
  folderId,
  folderName: `folder ${folderId}`,
  direction,
  files: ids.map((transferId) => ({
    transferId,
    relativePath: `dir/${transferId}`,
    fileSize: 1000,
    bytesSent: 0,
    status: 'pending',
  })),
});

/** A ledger entry: a file sent to bob, running, unless `fields` say otherwise. */
export const entry = (id: string, fields: Partial<TransferEntry> = {}): TransferEntry => ({
  id,
  direction: 'send',
  peer_id: 'bob',
  peer_name: 'bob',
  name: `${id}.bin`,
  size: 1000,
  done: 0,
  speed: 0,
  state: 'uploading',
  cancelled_by: '',
  error: '',
  path: `/home/ann/${id}.bin`,
  kind: 'file',
  accepted: false,
  files: [],
  ...fields,
});

/** A ledger folder entry with one file entry per ID. */
export const folderEntry = (id: string, fileIds: string[], fields: Partial<TransferEntry> = {}): TransferEntry =>
  entry(id, {
    kind: 'folder',
    name: id,
    size: fileIds.length * 1000,
    files: fileIds.map((f) => entry(f, { direction: fields.direction ?? 'send', state: fields.state ?? 'uploading' })),
    ...fields,
  });
