import { create } from 'zustand';
import * as bridge from '../bridge/operations';
import type { Transfer } from '../bridge/records';
import { failureText } from '../lib/failureText';
import { currentEpoch, reloadSequence } from './accountEpoch';
import { announce } from './announcementStore';
import { downloadFolderInto, isPausedText } from './folderDownload';
import type {
  ActiveTransfer,
  FileDownload,
  FolderFileChanges,
  FolderGroup,
  SendAgain,
} from './transferTypes';
import { useSavedPathStore } from './savedPathStore';

export type * from './transferTypes';
export { filesToFetch, isPausedText, pausedText } from './folderDownload';


export interface TransferState {
  history: Transfer[];
  incoming: Transfer[];
  active: ActiveTransfer[];
  folders: FolderGroup[];
  /** Single received files being saved, or stopped part-way, by transfer ID. */
  downloads: Record<string, FileDownload>;
  loading: boolean;
  error: string | null;

  fetchHistory(): Promise<void>;
  fetchIncoming(): Promise<void>;
  accept(id: string): Promise<void>;
  decline(id: string): Promise<void>;
  cancel(id: string): Promise<void>;
  /** Resolves with the new transfer; fails with the failure text. */
  sendFile(recipientId: string, path: string): Promise<Transfer>;
  /**
   * Saves a received file to `path` (again to the same path to resume). The file's incoming card
   * follows it; a failure or a pause keeps it there with "Resume". Never fails.
   */
  downloadFile(id: string, path: string, record?: Pick<Transfer, 'filename' | 'file_size'>): Promise<void>;
  /** Asks the process to pause the running download of `id`; fails with the failure text. */
  pauseDownload(id: string): Promise<void>;
  /** A download's progress as its events tell it; only for a download that runs. */
  updateDownload(id: string, bytes: number, size: number, progress: number): void;
  addActive(entry: ActiveTransfer): void;
  updateProgress(id: string, progress: number): void;
  /** Removes the entries keyed by `id`, and joined uploads started from the path `id`. */
  removeActive(id: string): void;
  /**
   * Turns the send keyed by `key` (a transfer ID or the path it started from) into a failed card
   * with the text and, when given, what "Retry" sends again. Without such an entry (a folder, or
   * a card already gone) a failed card named `filename` is added under `key`.
   */
  markSendFailed(key: string, filename: string, text: string, retry?: SendAgain): void;
  /**
   * Re-keys the first own upload still keyed by its path whose file name is `filename` to the
   * upload's transfer ID, once the first progress event tells it. Returns whether one was found.
   */
  joinUpload(transferId: string, filename: string, size: number): boolean;
  addFolder(group: FolderGroup): void;
  updateFolderFile(transferId: string, changes: FolderFileChanges): void;
  removeFolder(folderId: string): void;
  /**
   * "Download All" of an inbound folder into `target`: fetches, one after another, the files still
   * available (neither complete, nor cancelled, nor declined), a file that stopped half-way again
   * to the same place; names every file that did not arrive in one error toast, and fetches the
   * incoming list again at the end whatever happened. A pause stops it after the current file.
   */
  downloadFolder(folderId: string, target: string): Promise<void>;
  /** Pauses the file that a running "Download All" of the folder fetches. */
  pauseFolder(folderId: string): Promise<void>;
  /** Back to the initial state: an account change. */
  reset(): void;
}

/** The file name the process reports for an upload: the base name without the characters it drops. */
export function reportedUploadName(filename: string): string {
  return filename.replace(/[\0\n\r"\\]/g, '');
}

function isUnjoinedUpload(entry: ActiveTransfer): boolean {
  return entry.sourcePath !== undefined && entry.transfer.id === entry.sourcePath;
}

function keyedBy(entry: ActiveTransfer, key: string): boolean {
  return entry.transfer.id === key || entry.sourcePath === key;
}

const historyReloads = reloadSequence();
const incomingReloads = reloadSequence();

const initial = {
  history: [] as Transfer[],
  incoming: [] as Transfer[],
  active: [] as ActiveTransfer[],
  folders: [] as FolderGroup[],
  downloads: {} as Record<string, FileDownload>,
  loading: false,
  error: null as string | null,
};

export const useTransferStore = create<TransferState>()((set, get) => ({
  ...initial,

  async fetchHistory() {
    const seq = historyReloads.begin();
    set({ loading: true, error: null });
    try {
      const history = await bridge.GetTransferHistory();
      if (historyReloads.isNewest(seq)) set({ history, loading: false });
    } catch (err) {
      if (historyReloads.isNewest(seq)) set({ error: failureText(err), loading: false });
    }
  },

  async fetchIncoming() {
    const seq = incomingReloads.begin();
    try {
      const incoming = await bridge.GetIncomingTransfers();
      if (incomingReloads.isNewest(seq)) set({ incoming });
    } catch (err) {
      if (incomingReloads.isNewest(seq)) set({ error: failureText(err) });
    }
  },

  async accept(id) {
    await bridge.AcceptTransfer(id);
    set((s) => ({
      incoming: s.incoming.map((t) => (t.id === id ? { ...t, status: 'in_progress' } : t)),
    }));
  },

  async decline(id) {
    await bridge.DeclineTransfer(id);
    set((s) => ({ incoming: s.incoming.filter((t) => t.id !== id) }));
  },

  async cancel(id) {
    await bridge.CancelTransfer(id);
    set((s) => ({ active: s.active.filter((a) => a.transfer.id !== id) }));
  },

  async sendFile(recipientId, path) {
    let transfer: Transfer;
    try {
      transfer = await bridge.SendFile(recipientId, path);
    } catch (err) {
      const text = failureText(err);
      set({ error: text });
      throw text;
    }
    set((s) => ({
      active: s.active.map((a) =>
        a.transfer.id === path || (a.sourcePath === path && a.transfer.id === transfer.id)
          ? { ...a, transfer }
          : a,
      ),
    }));
    return transfer;
  },

  async downloadFile(id, path, record) {
    const epoch = currentEpoch();
    const name = record?.filename || 'the file';
    set((s) => {
      const before = s.downloads[id];
      const size = record?.file_size || before?.size || 0;
      const resumed = before && before.path === path;
      const entry: FileDownload = {
        transferId: id,
        path,
        size,
        bytes: resumed ? before.bytes : 0,
        progress: resumed ? before.progress : 0,
        state: 'running',
      };
      return { downloads: { ...s.downloads, [id]: entry } };
    });
    try {
      await bridge.DownloadFile(id, path);
    } catch (err) {
      if (epoch !== currentEpoch()) return;
      const text = failureText(err);
      const paused = isPausedText(text);
      set((s) => {
        const entry = s.downloads[id];
        const downloads = entry
          ? {
              ...s.downloads,
              [id]: paused
                ? { ...entry, state: 'paused' as const, error: undefined }
                : { ...entry, state: 'failed' as const, error: text },
            }
          : s.downloads;
        return paused ? { downloads } : { downloads, error: text };
      });
      announce(paused ? `${name} paused` : `Downloading ${name} failed: ${text}`);
      return;
    }
    if (epoch !== currentEpoch()) return;
    set((s) => {
      const downloads = { ...s.downloads };
      delete downloads[id];
      return { downloads, active: s.active.filter((a) => a.transfer.id !== id) };
    });
    useSavedPathStore.getState().remember(id, path);
    announce(`${name} downloaded`);
  },

  async pauseDownload(id) {
    await bridge.PauseDownload(id);
  },

  updateDownload(id, bytes, size, progress) {
    set((s) => {
      const entry = s.downloads[id];
      if (!entry || entry.state !== 'running') return s;
      return {
        downloads: { ...s.downloads, [id]: { ...entry, bytes, size: size || entry.size, progress } },
      };
    });
  },

  addActive(entry) {
    set((s) => ({ active: [...s.active, entry] }));
  },

  updateProgress(id, progress) {
    set((s) =>
      s.active.some((a) => a.transfer.id === id)
        ? { active: s.active.map((a) => (a.transfer.id === id ? { ...a, progress } : a)) }
        : s,
    );
  },

  removeActive(id) {
    set((s) => ({
      active: s.active.filter((a) => a.transfer.id !== id && a.sourcePath !== id),
    }));
  },

  markSendFailed(key, filename, text, retry) {
    set((s) => {
      const failed = (a: ActiveTransfer): ActiveTransfer => ({
        ...a,
        transfer: { ...a.transfer, status: 'failed' },
        error: text,
        retry,
      });
      if (s.active.some((a) => keyedBy(a, key))) {
        return { active: s.active.map((a) => (keyedBy(a, key) ? failed(a) : a)) };
      }
      const entry: ActiveTransfer = {
        transfer: { id: key, filename, file_size: 0, status: 'failed', recipient_id: retry?.recipientId },
        progress: 0,
        direction: 'outbound',
        sourcePath: key,
        error: text,
        retry,
      };
      return { active: [...s.active, entry] };
    });
    announce(`Sending ${filename} failed: ${text}`);
  },

  joinUpload(transferId, filename, size) {
    let joined = false;
    set((s) => {
      const at = s.active.findIndex(
        (a) =>
          a.direction === 'outbound' &&
          isUnjoinedUpload(a) &&
          a.transfer.status !== 'failed' &&
          reportedUploadName(a.transfer.filename) === filename,
      );
      if (at < 0) return s;
      joined = true;
      const entry = s.active[at];
      const active = [...s.active];
      active[at] = { ...entry, transfer: { ...entry.transfer, id: transferId, file_size: size } };
      return { active };
    });
    return joined;
  },

  addFolder(group) {
    set((s) => ({ folders: [...s.folders, group] }));
  },

  updateFolderFile(transferId, changes) {
    set((s) => {
      if (!s.folders.some((g) => g.files.some((f) => f.transferId === transferId))) return s;
      return {
        folders: s.folders.map((g) =>
          g.files.some((f) => f.transferId === transferId)
            ? {
                ...g,
                files: g.files.map((f) => (f.transferId === transferId ? { ...f, ...changes } : f)),
              }
            : g,
        ),
      };
    });
  },

  removeFolder(folderId) {
    set((s) => ({ folders: s.folders.filter((g) => g.folderId !== folderId) }));
  },

  downloadFolder(folderId, target) {
    return downloadFolderInto({ get, set }, folderId, target);
  },

  async pauseFolder(folderId) {
    const download = get().folders.find((g) => g.folderId === folderId)?.download;
    if (download?.state !== 'running' || !download.currentId) return;
    await bridge.PauseDownload(download.currentId);
  },

  reset() {
    set({ ...initial });
  },
}));
