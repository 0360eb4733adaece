import * as bridge from '../bridge/operations';
import type { Transfer } from '../bridge/records';
import { failureText } from '../lib/failureText';
import { currentEpoch } from './accountEpoch';
import { announce } from './announcementStore';
import { useToastStore } from './toastStore';
import type { TransferState } from './transferStore';
import type { FolderDownload, FolderGroup } from './transferTypes';

/** The transfer store as the folder download reads and changes it. */
interface StoreAccess {
  get(): TransferState;
  set(change: (s: TransferState) => Partial<TransferState>): void;
}

/** The failure text of a download that was paused on purpose. */
export const pausedText = 'download paused';

export function isPausedText(text: string): boolean {
  return text === pausedText || text.endsWith(`: ${pausedText}`);
}

/** Files of a folder that "Download All" still has to fetch. */
export function filesToFetch(group: FolderGroup, incoming: Transfer[]) {
  const gone = new Set(
    incoming.filter((t) => t.status === 'declined' || t.status === 'cancelled').map((t) => t.id),
  );
  return group.files.filter(
    (f) => f.status !== 'completed' && f.status !== 'cancelled' && !gone.has(f.transferId),
  );
}

/** The reason in a folder file's failure, without the "failed to download PATH: " in front. */
function reasonOf(text: string, relativePath: string): string {
  const prefix = `failed to download ${relativePath}: `;
  return text.startsWith(prefix) ? text.slice(prefix.length) : text;
}

/**
 * "Download All" of the inbound folder `folderId` into `target`: the files still available, one
 * after another, each through `DownloadFolder` on its own so that one file's failure does not end
 * the others; what did not arrive is named in one error toast; a pause stops after the current
 * file. The incoming list is fetched again at the end, whatever happened.
 */
export async function downloadFolderInto({ get, set }: StoreAccess, folderId: string, target: string) {
  const setFolderDownload = (download: FolderDownload) =>
    set((s) => ({
      folders: s.folders.map((g) => (g.folderId === folderId ? { ...g, download } : g)),
    }));
  const epoch = currentEpoch();
  const group = get().folders.find((g) => g.folderId === folderId);
  if (!group || group.download?.state === 'running') return;
  const wanted = filesToFetch(group, get().incoming);
  const wantedIds = new Set(wanted.map((f) => f.transferId));
  // This side's progress counts only what this download writes: the files still to fetch
  // start again from nothing (a resumed file's first progress tells what it already has).
  set((s) => ({
    folders: s.folders.map((g) =>
      g.folderId === folderId
        ? {
            ...g,
            download: { target, state: 'running' },
            files: g.files.map((f) =>
              wantedIds.has(f.transferId) ? { ...f, bytesSent: 0, status: 'pending' } : f,
            ),
          }
        : g,
    ),
  }));

  const missing: string[] = [];
  let paused = false;
  for (const file of wanted) {
    if (epoch !== currentEpoch()) return;
    const now = get()
      .folders.find((g) => g.folderId === folderId)
      ?.files.find((f) => f.transferId === file.transferId);
    if (!now) return; // the card went away
    if (now.status === 'cancelled') continue; // named below with the others cancelled
    setFolderDownload({ target, state: 'running', currentId: file.transferId });
    try {
      await bridge.DownloadFolder(target, group.folderName, [
        { transferId: file.transferId, relativePath: file.relativePath, fileSize: file.fileSize },
      ]);
      if (epoch !== currentEpoch()) return;
      get().updateFolderFile(file.transferId, { status: 'completed', bytesSent: file.fileSize });
    } catch (err) {
      if (epoch !== currentEpoch()) return;
      const text = failureText(err);
      if (isPausedText(text)) {
        paused = true;
        break;
      }
      get().updateFolderFile(file.transferId, { status: 'failed' });
      missing.push(`${file.relativePath} (${reasonOf(text, file.relativePath)})`);
    }
  }

  const after = get().folders.find((g) => g.folderId === folderId);
  if (after) {
    if (!paused) {
      for (const f of after.files) {
        if (f.status === 'cancelled') missing.push(`${f.relativePath} (cancelled)`);
      }
    }
    const done = after.files.every((f) => f.status === 'completed' || f.status === 'cancelled');
    setFolderDownload({
      target,
      state: paused ? 'paused' : done ? 'done' : 'stopped',
    });
    if (paused) announce(`${group.folderName} paused`);
    else if (missing.length > 0) {
      useToastStore.getState().add({
        type: 'error',
        message: `Not downloaded from ${group.folderName}: ${missing.join(', ')}`,
      });
    }
    // A folder fetched whole is announced by its last file's completion event.
  }
  void get().fetchIncoming();
}
