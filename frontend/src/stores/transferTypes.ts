import type { Transfer } from '../bridge/records';

export type Direction = 'inbound' | 'outbound';

/** A single-file transfer in progress, keyed by `transfer.id`. */
export interface ActiveTransfer {
  transfer: Transfer;
  /** Per cent done, 0 to 100, not rounded. */
  progress: number;
  direction: Direction;
  /**
   * For an own upload started from a path: the path that keyed the entry until the upload's
   * transfer ID was known. The entry stays reachable by that path (see `joinUpload`).
   */
  sourcePath?: string;
}

export type FolderFileStatus = 'pending' | 'completed' | 'failed' | 'cancelled';

export interface FolderFileEntry {
  transferId: string;
  relativePath: string;
  fileSize: number;
  bytesSent: number;
  status: FolderFileStatus;
}

export interface FolderGroup {
  folderId: string;
  folderName: string;
  direction: Direction;
  files: FolderFileEntry[];
}

export type FolderFileChanges = Partial<Pick<FolderFileEntry, 'bytesSent' | 'status'>>;
