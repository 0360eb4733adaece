import { create } from 'zustand';
import * as bridge from '../bridge/operations';
import type { Transfer } from '../bridge/records';
import { failureText } from '../lib/failureText';
import type { ActiveTransfer, FolderFileChanges, FolderGroup } from './transferTypes';
import { useSavedPathStore } from './savedPathStore';

export type * from './transferTypes';

export interface TransferState {
  history: Transfer[];
  incoming: Transfer[];
  active: ActiveTransfer[];
  folders: FolderGroup[];
  loading: boolean;
  error: string | null;

  fetchHistory(): Promise<void>;
  fetchIncoming(): Promise<void>;
  accept(id: string): Promise<void>;
  decline(id: string): Promise<void>;
  cancel(id: string): Promise<void>;
  /** Resolves with the new transfer; fails with the failure text. */
  sendFile(recipientId: string, path: string): Promise<Transfer>;
  downloadFile(id: string, path: string): Promise<void>;
  addActive(entry: ActiveTransfer): void;
  updateProgress(id: string, progress: number): void;
  /** Removes the entries keyed by `id`, and joined uploads started from the path `id`. */
  removeActive(id: string): void;
  /**
   * Re-keys the first own upload still keyed by its path whose file name is `filename` to the
   * upload's transfer ID, once the first progress event tells it. Returns whether one was found.
   */
  joinUpload(transferId: string, filename: string, size: number): boolean;
  addFolder(group: FolderGroup): void;
  updateFolderFile(transferId: string, changes: FolderFileChanges): void;
  removeFolder(folderId: string): void;
}

/** The file name the process reports for an upload: the base name without the characters it drops. */
export function reportedUploadName(filename: string): string {
  return filename.replace(/[\0\n\r"\\]/g, '');
}

function isUnjoinedUpload(entry: ActiveTransfer): boolean {
  return entry.sourcePath !== undefined && entry.transfer.id === entry.sourcePath;
}

export const useTransferStore = create<TransferState>()((set) => ({
  history: [],
  incoming: [],
  active: [],
  folders: [],
  loading: false,
  error: null,

  async fetchHistory() {
    set({ loading: true, error: null });
    try {
      const history = await bridge.GetTransferHistory();
      set({ history, loading: false });
    } catch (err) {
      set({ error: failureText(err), loading: false });
    }
  },

  async fetchIncoming() {
    try {
      const incoming = await bridge.GetIncomingTransfers();
      set({ incoming });
    } catch (err) {
      set({ error: failureText(err) });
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

  async downloadFile(id, path) {
    try {
      await bridge.DownloadFile(id, path);
    } catch (err) {
      set({ error: failureText(err) });
      return;
    }
    set((s) => ({ active: s.active.filter((a) => a.transfer.id !== id) }));
    useSavedPathStore.getState().remember(id, path);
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

  joinUpload(transferId, filename, size) {
    let joined = false;
    set((s) => {
      const at = s.active.findIndex(
        (a) =>
          a.direction === 'outbound' &&
          isUnjoinedUpload(a) &&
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
}));
