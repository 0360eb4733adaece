// How ledger entries are shown: which screen lists which entry, and the shapes the existing
// cards take. Only this file reads entry states for the screens, so the cards stay as they were.
import type { Transfer, TransferEntry } from '../../bridge/records';
import type { FileDownload, FolderFileEntry, FolderFileStatus, FolderGroup } from '../../stores/transferTypes';

const peerUploading = (e: TransferEntry) => e.state === 'peer-uploading' || e.state === 'interrupted';

/**
 * What the send screen lists: own sends on their way or failed (a stored one is announced by a
 * toast and goes; a cancelled one goes), a peer's upload on its way towards this user, and every
 * own folder until dismissed (unless cancelled here with "Cancel All").
 */
export function onSendScreen(e: TransferEntry): boolean {
  if (e.kind === 'folder') return e.direction === 'send' && !(e.state === 'cancelled' && e.cancelled_by === 'me');
  if (e.direction === 'send') return e.state === 'uploading' || e.state === 'failed';
  return peerUploading(e);
}

/**
 * What the incoming screen lists: received files ready, being saved, paused or failed (a saved,
 * declined or cancelled one goes), and every received folder until dismissed.
 */
export function onIncomingScreen(e: TransferEntry): boolean {
  if (e.direction !== 'receive') return false;
  if (e.kind === 'folder') return true;
  return ['ready', 'downloading', 'paused', 'failed'].includes(e.state);
}

/** The word the existing cards and badges use for an entry's state. */
export function cardStatus(e: TransferEntry): string {
  switch (e.state) {
    case 'uploading':
    case 'peer-uploading':
      return 'uploading';
    case 'sent':
    case 'done':
      return 'completed';
    case 'ready':
      return e.accepted ? 'in_progress' : 'pending';
    default:
      return e.state;
  }
}

function fileStatus(f: TransferEntry): FolderFileStatus {
  switch (f.state) {
    case 'done':
      return 'completed';
    case 'sent':
      return f.direction === 'send' ? 'completed' : 'pending';
    case 'failed':
      return 'failed';
    case 'cancelled':
    case 'declined':
      return 'cancelled';
    default:
      return 'pending';
  }
}

// A folder's update replaces its entry but keeps the entries of its unchanged files: rows and
// groups are made once per entry object, so a folder of 10,000 files costs one row a changed file
// at each update, and renders in between see the very same group (and file list).
const groupOfEntry = new WeakMap<TransferEntry, FolderGroup>();
const rowOfFile = { inbound: new WeakMap<TransferEntry, FolderFileEntry>(), outbound: new WeakMap<TransferEntry, FolderFileEntry>() };

/** A folder entry as the folder card reads it (the same object for the same entry: do not change it). */
export function folderGroupOf(e: TransferEntry): FolderGroup {
  let group = groupOfEntry.get(e);
  if (!group) {
    group = makeFolderGroup(e);
    groupOfEntry.set(e, group);
  }
  return group;
}

function folderFileRow(f: TransferEntry, inbound: boolean): FolderFileEntry {
  const rows = inbound ? rowOfFile.inbound : rowOfFile.outbound;
  let row = rows.get(f);
  if (!row) {
    row = makeFolderFileRow(f, inbound);
    rows.set(f, row);
  }
  return row;
}

function makeFolderGroup(e: TransferEntry): FolderGroup {
  const inbound = e.direction === 'receive';
  const files = e.files.map((f) => folderFileRow(f, inbound));
  const group: FolderGroup = {
    folderId: e.id,
    folderName: e.name,
    direction: inbound ? 'inbound' : 'outbound',
    files,
    peerId: e.peer_id || undefined,
  };
  if (inbound && ['downloading', 'paused', 'done', 'failed'].includes(e.state) && e.path) {
    const state = e.state === 'downloading' ? 'running' : e.state === 'paused' ? 'paused' : e.state === 'done' ? 'done' : 'stopped';
    group.download = { target: e.path, state };
  }
  return group;
}

function makeFolderFileRow(f: TransferEntry, inbound: boolean): FolderFileEntry {
  return {
      transferId: f.id,
      relativePath: f.name,
      fileSize: f.size,
      // A receive's "done" counts the sender's bytes until the file is stored, then this side's.
      bytesSent: inbound && peerUploading(f) ? 0 : f.done,
      uploadedBytes: inbound ? (peerUploading(f) ? f.done : f.size) : undefined,
      status: fileStatus(f),
      error: f.error || undefined,
      speedBps: f.state === 'uploading' || f.state === 'downloading' ? f.speed : undefined,
      path: f.path,
  };
}

/** A received file entry as its incoming card reads the service's record. */
export function transferOf(e: TransferEntry): Transfer {
  return {
    id: e.id,
    sender_id: e.peer_id,
    filename: e.name,
    file_size: e.size,
    status: e.accepted || e.state !== 'ready' ? 'in_progress' : 'pending',
  };
}

/** A received file's own download, when one ran: what its card shows under it. */
export function downloadOf(e: TransferEntry): FileDownload | undefined {
  if (!['downloading', 'paused', 'failed'].includes(e.state)) return undefined;
  const progress = e.size > 0 ? (e.done / e.size) * 100 : 0;
  return {
    transferId: e.id,
    path: e.path,
    size: e.size,
    bytes: e.done,
    progress,
    state: e.state === 'downloading' ? 'running' : e.state === 'paused' ? 'paused' : 'failed',
    error: e.state === 'failed' ? e.error || undefined : undefined,
  };
}

/** Files of a received folder that "Download All" still has to fetch. */
export function folderFilesToFetch(e: TransferEntry): TransferEntry[] {
  return e.files.filter((f) => !['done', 'cancelled', 'declined'].includes(f.state));
}
