// The process's events by name, with the payload each one carries. Payloads the process
// composes itself are typed as composed. Payloads of realtime messages that the process passes
// on as they came (from the service or another client) are `Forwarded`: the keys are the ones
// the sender is meant to put there, but nothing checked them, so each must be read with a guard.
import type { Notification, TransferEntry } from './records';

/** A forwarded payload: an object whose keys may hold anything or be missing, or null. */
export type Forwarded<T> = { readonly [K in keyof T]?: unknown } & Record<string, unknown> | null;

/** An own upload's or download's progress ("filename" on uploads only). */
export interface RelayProgress {
  transfer_id: string;
  filename?: string;
  size: number;
  bytes_read: number;
  /** Per cent, 0 to 100. */
  progress: number;
}

/** A transfer at an end: an own upload stored, an own download written, or the service's word. */
export interface RelayEnd {
  transfer_id: string;
  filename?: string;
  size?: number;
  /** Own downloads: where the file was written. */
  save_path?: string;
  /** The service's messages, for desktop notifications. */
  title?: string;
  message?: string;
}

/** A peer's upload towards this user, as the service relays it. */
export interface PeerUploadProgress {
  transfer_id: string;
  filename: string;
  size: number;
  bytes_read: number;
}

export interface ContactNews {
  user_id: string;
  username: string;
  title?: string;
  message?: string;
}

/** One file of a folder as announced (camel-case keys, as the manifest has them). */
export interface AnnouncedFile {
  transferId: string;
  relativePath: string;
  fileSize: number;
}

/** A folder's announcement: an own folder send (`from` is this user) or a peer's. */
export interface FolderAnnouncement {
  folderId: string;
  folderName: string;
  files: AnnouncedFile[];
  /** The sender's user ID, always set by the process. */
  from: string;
}

export interface FolderFileDone {
  transfer_id: string;
  /** Folder downloads: where the file was written. */
  save_path?: string;
  size?: number;
}

export interface FolderFileError {
  transfer_id: string;
  /** "cancelled" when the file was skipped because it was cancelled. */
  error: string;
}

/** Every realtime message as it came, after the kind's own event. */
export interface RealtimeMessage {
  type: string;
  from: string;
  to?: string;
  payload?: unknown;
}

export interface EventPayloads {
  'relay-progress': Forwarded<RelayProgress>;
  'relay-upload-progress': Forwarded<PeerUploadProgress>;
  'relay-ready': Forwarded<RelayEnd>;
  'relay-complete': Forwarded<RelayEnd>;
  'relay-cancelled': Forwarded<RelayEnd>;
  /** Decoded and checked by the process: a record. */
  notification: Notification;
  'contact-request': Forwarded<ContactNews>;
  'contact-accepted': Forwarded<ContactNews>;
  'offline-delivery-ready': null | undefined;
  'folder-transfer': Forwarded<FolderAnnouncement>;
  'folder-file-complete': FolderFileDone;
  'folder-file-error': FolderFileError;
  'folder-send-done': { folder_id: string };
  'folder-download-done': { root_dir: string; count: number };
  'ws-connected': null | undefined;
  'ws-disconnected': null | undefined;
  'ws-message': RealtimeMessage;
  /**
   * A ledger entry after a change. For a folder, "files" holds only the files changed since that
   * folder's previous update.
   */
  'transfer-updated': TransferEntry;
  'transfer-removed': { id: string };
  /** The service refused the session's token: the page signs out. No payload. */
  'session-ended': null | undefined;
  /** Files and folders handed over while running; the page takes them with TakeStagedPaths. */
  'send-paths': { paths: string[]; missing: string[] };
}

export type EventName = keyof EventPayloads;

export type EventHandlerOf<K extends EventName> = (payload: EventPayloads[K]) => void;

/** Handlers for some of the events, each typed for its own payload. */
export type EventHandlerTable = { [K in EventName]?: EventHandlerOf<K> };
