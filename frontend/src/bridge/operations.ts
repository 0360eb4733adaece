// One wrapper per bound operation the page uses, with the operation's name and argument order.
// Each returns the call's promise; lists that the process passes through as null arrive here as
// empty lists, so no caller has to guard against null.
import { noteNames } from '../stores/nameStore';
import { callOperation } from './runtime';
import type {
  Config,
  Contact,
  FolderFileManifest,
  GoogleLoginState,
  LoginResult,
  Notification,
  NotificationResult,
  RegisterResult,
  SearchResult,
  Transfer,
  TransferEntry,
  User,
} from './records';

function list<T>(value: T[] | null | undefined): T[] {
  return Array.isArray(value) ? value : [];
}

// Session and sign-in
export const Login = (email: string, password: string) =>
  callOperation<LoginResult>('Login', email, password);
export const Register = (username: string, email: string, password: string) =>
  callOperation<RegisterResult>('Register', username, email, password);
export const StartGoogleLogin = () => callOperation<GoogleLoginState>('StartGoogleLogin');
export const PollGoogleLogin = (state: string) =>
  callOperation<LoginResult>('PollGoogleLogin', state);
export const Logout = () => callOperation<null>('Logout');
export const GetCurrentUser = () => callOperation<User>('GetCurrentUser');
export const UpdateProfile = (username: string) => callOperation<User>('UpdateProfile', username);
export const KeepSession = (keep: boolean) => callOperation<null>('KeepSession', keep);
export const SessionStoreAvailable = () => callOperation<boolean>('SessionStoreAvailable');
export const RestoreSession = () => callOperation<LoginResult | null>('RestoreSession');

// People and contacts
export const SearchUsers = (query: string, page: number, pageSize: number) =>
  callOperation<SearchResult | null>('SearchUsers', query, page, pageSize).then(
    (result): SearchResult => {
      const users = list(result?.users);
      // Whoever a search finds can be named on the transfer screens from now on.
      noteNames(users.map((u) => ({ id: u.id, name: u.username, online: u.online })));
      return { users, total: result?.total ?? 0 };
    },
  );
export const GetContacts = () => callOperation<Contact[] | null>('GetContacts').then(list);
export const GetPendingContacts = () =>
  callOperation<Contact[] | null>('GetPendingContacts').then(list);
export const SendContactRequest = (userId: string) =>
  callOperation<null>('SendContactRequest', userId);
export const AcceptContactRequest = (userId: string) =>
  callOperation<null>('AcceptContactRequest', userId);
export const RemoveContact = (userId: string) => callOperation<null>('RemoveContact', userId);

// Notifications
export const GetNotifications = (page: number, pageSize: number) =>
  callOperation<NotificationResult | null>('GetNotifications', page, pageSize).then(
    (result): NotificationResult => ({
      notifications: list<Notification>(result?.notifications),
      unread: result?.unread ?? 0,
      total: result?.total ?? 0,
    }),
  );
export const MarkNotificationRead = (id: string) =>
  callOperation<null>('MarkNotificationRead', id);
export const MarkAllNotificationsRead = () => callOperation<null>('MarkAllNotificationsRead');

// Transfers
export const GetTransferHistory = () =>
  callOperation<Transfer[] | null>('GetTransferHistory').then(list);
export const GetIncomingTransfers = () =>
  callOperation<Transfer[] | null>('GetIncomingTransfers').then(list);
export const AcceptTransfer = (id: string) => callOperation<null>('AcceptTransfer', id);
export const DeclineTransfer = (id: string) => callOperation<null>('DeclineTransfer', id);
export const CancelTransfer = (id: string) => callOperation<null>('CancelTransfer', id);
export const SendFile = (recipientId: string, path: string) =>
  callOperation<Transfer>('SendFile', recipientId, path);
export const SendFolder = (folderPath: string, recipientId: string) =>
  callOperation<null>('SendFolder', folderPath, recipientId);
export const DownloadFile = (id: string, path: string) =>
  callOperation<null>('DownloadFile', id, path);
/**
 * Ends the running download of that transfer, or of the whole folder when given a folder's ID (or
 * one of its files'); its DownloadFile, DownloadFolder or ResumeDownload call then fails with
 * "download paused".
 */
export const PauseDownload = (transferId: string) => callOperation<null>('PauseDownload', transferId);
export const DownloadFolder = (folder: string, folderName: string, files: FolderFileManifest[]) =>
  callOperation<null>('DownloadFolder', folder, folderName, files);
/** The ledger of the signed-in user's transfers, newest first. */
export const ListTransfers = () =>
  callOperation<TransferEntry[] | null>('ListTransfers').then((entries) =>
    list(entries).map((e) => ({ ...e, files: list(e.files) })),
  );
/** Takes an ended transfer off the ledger; a running one is refused. */
export const DismissTransfer = (id: string) => callOperation<null>('DismissTransfer', id);
/** A paused (or failed, partly kept) download goes on into its remembered place, no dialog. */
export const ResumeDownload = (id: string) => callOperation<null>('ResumeDownload', id);

// Settings. "theme" is absent from settings written before there was a choice.
export const GetConfig = () => callOperation<Config | null>('GetConfig');
/** Saves the light/dark choice; works signed out too. */
export const SetTheme = (theme: 'system' | 'light' | 'dark') => callOperation<null>('SetTheme', theme);

// Local files and dialogs
export const IsDir = (path: string) => callOperation<boolean>('IsDir', path);
/** Full paths of the chosen files; empty (or null) when the dialog was cancelled. */
export const PickMultipleFiles = () =>
  callOperation<string[] | null>('PickMultipleFiles').then((paths) => list(paths));
export const ShowInFolder = (path: string) => callOperation<null>('ShowInFolder', path);
/** Files and folders handed over from outside (the command line, the file manager), once. */
export const TakeStagedPaths = () =>
  callOperation<{ paths?: string[] | null; missing?: string[] | null } | null>('TakeStagedPaths').then(
    (staged) => ({ paths: list(staged?.paths), missing: list(staged?.missing) }),
  );
export const PickDirectory = () => callOperation<string>('PickDirectory');
export const PickSaveLocation = (proposedName: string) =>
  callOperation<string>('PickSaveLocation', proposedName);
