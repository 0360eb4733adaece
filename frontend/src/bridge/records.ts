// The service records as the page reads them. The process sends more keys than these; the page
// relies only on the ones listed, so everything else is optional or absent here.

export interface LoginResult {
  user_id: string;
  username?: string;
  email?: string;
  access_token?: string;
  refresh_token?: string;
  avatar_url?: string;
}

export interface RegisterResult {
  user_id: string;
  username: string;
  email: string;
  access_token: string;
}

export interface GoogleLoginState {
  state: string;
}

export interface User {
  id: string;
  username: string;
  email: string;
  online: boolean;
  created_at?: string;
}

export interface Contact {
  id: string;
  user_id: string;
  username: string;
  online: boolean;
}

export interface Notification {
  id: string;
  type: string;
  title: string;
  message: string;
  read: boolean;
  created_at: string;
}

export interface Transfer {
  id: string;
  sender_id?: string;
  recipient_id?: string;
  filename: string;
  file_size: number;
  status: string;
  created_at?: string;
}

/** The client's own settings. */
export interface Config {
  download_dir?: string;
  theme?: string;
}

export interface SearchResult {
  users: User[];
  total: number;
}

export interface NotificationResult {
  notifications: Notification[];
  unread: number;
  total: number;
}

/** One file of a folder as `DownloadFolder` takes it back (camel-case keys, as announced). */
export interface FolderFileManifest {
  transferId: string;
  relativePath: string;
  fileSize: number;
}

/** What the process's ledger says a transfer is doing. */
export type TransferEntryState =
  | 'uploading'
  | 'sent'
  | 'peer-uploading'
  | 'ready'
  | 'downloading'
  | 'paused'
  | 'interrupted'
  | 'done'
  | 'failed'
  | 'cancelled'
  | 'declined';

/**
 * One transfer as the process's ledger holds it: a file, or a folder with its files inside
 * (entries of the same shape). Every key is always there; texts are "" when there is none.
 */
export interface TransferEntry {
  id: string;
  direction: 'send' | 'receive';
  peer_id: string;
  peer_name: string;
  name: string;
  size: number;
  done: number;
  /** Bytes per second, while it runs. */
  speed: number;
  state: TransferEntryState;
  cancelled_by: 'me' | 'peer' | '';
  error: string;
  /** The source of a send, the destination of a receive. */
  path: string;
  kind: 'file' | 'folder';
  /** Receives: whether the user accepted it. */
  accepted: boolean;
  files: TransferEntry[];
}
