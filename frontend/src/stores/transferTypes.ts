import type { Transfer } from '../bridge/records';

export type Direction = 'inbound' | 'outbound';

/** What "Retry" on a failed send starts again: the same file or folder to the same person. */
export interface SendAgain {
  kind: 'file' | 'folder';
  path: string;
  recipientId: string;
}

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
  /** For a send that failed (`transfer.status` "failed"): the failure text. */
  error?: string;
  /** For a failed send that can be tried again. */
  retry?: SendAgain;
}

export type DownloadState = 'running' | 'paused' | 'failed';

/** A single received file being saved, or saved in part: what its incoming card shows. */
export interface FileDownload {
  transferId: string;
  /** Where the file is written; a resume writes to the same place. */
  path: string;
  size: number;
  bytes: number;
  /** Per cent, 0 to 100, not rounded. */
  progress: number;
  state: DownloadState;
  /** The failure text, while `state` is "failed". */
  error?: string;
}

export type FolderFileStatus = 'pending' | 'completed' | 'failed' | 'cancelled';

export interface FolderFileEntry {
  transferId: string;
  relativePath: string;
  fileSize: number;
  /** Bytes this side moved: uploaded for an outbound folder, downloaded for an inbound one. */
  bytesSent: number;
  /** Inbound folders only: bytes of the sender's upload that reached the service. */
  uploadedBytes?: number;
  status: FolderFileStatus;
  /** Why the file failed, when known. */
  error?: string;
  /** The file's own speed in bytes per second while it moves, when the ledger tells it. */
  speedBps?: number;
  /** The file's source (a send) or destination (a receive), when known. */
  path?: string;
}

/** An inbound folder's "Download All": where it writes and how far it got. */
export interface FolderDownload {
  target: string;
  state: 'running' | 'paused' | 'stopped' | 'done';
  /** The file being fetched while `state` is "running". */
  currentId?: string;
}

export interface FolderGroup {
  folderId: string;
  folderName: string;
  direction: Direction;
  files: FolderFileEntry[];
  /** The other person's user ID: the sender of an inbound folder, the recipient of an outbound one. */
  peerId?: string;
  download?: FolderDownload;
}

export type FolderFileChanges = Partial<Pick<FolderFileEntry, 'bytesSent' | 'status' | 'uploadedBytes'>>;
