// What the buttons of cards drawn from the ledger do. Each calls the process; the card changes
// when the ledger's event says so, never before, so a card always shows what the process holds.
import * as bridge from '../../bridge/operations';
import type { TransferEntry } from '../../bridge/records';
import { failureText } from '../../lib/failureText';
import { currentEpoch } from '../../stores/accountEpoch';
import { announce } from '../../stores/announcementStore';
import { isPausedText } from '../../stores/folderDownload';
import { joinPath, useSavedPathStore } from '../../stores/savedPathStore';
import { useToastStore } from '../../stores/toastStore';
import { useTransferLedgerStore } from '../../stores/transferLedgerStore';
import { useTransferStore } from '../../stores/transferStore';
import { sendPaths, type SendHooks } from './sendRoutine';

function showFailure(what: string, err: unknown) {
  useToastStore.getState().add({ type: 'error', message: `${what}: ${failureText(err)}` });
}

const nothingToResume = 'nothing to resume: ';

/** "Dismiss": the process takes the ended entry off its ledger, and the card goes. */
export async function dismissEntry(entry: TransferEntry): Promise<void> {
  try {
    await bridge.DismissTransfer(entry.id);
  } catch (err) {
    showFailure(`Could not dismiss ${entry.name}`, err);
    return;
  }
  useTransferLedgerStore.getState().applyRemoval(entry.id);
  // The page's own failed card of the same send, kept from the call's answer, goes with it.
  if (entry.direction === 'send' && entry.path) useTransferStore.getState().removeActive(entry.path);
}

/** "Retry" on a failed send: the failed card goes and the same file goes again to the same person. */
export async function retryEntry(entry: TransferEntry, hooks: SendHooks): Promise<void> {
  await dismissEntry(entry);
  void sendPaths([entry.path], entry.peer_id, hooks);
}

/** "Retry" on a failed file of a sent folder: the file goes again, on its own card. */
export function retryFolderFile(folder: TransferEntry, path: string, hooks: SendHooks): void {
  void sendPaths([path], folder.peer_id, hooks);
}

/**
 * "Cancel All" on a sent folder: every file not yet stored by the relay is cancelled (the ones
 * already there stay for the recipient), and the card goes at once.
 */
export function cancelFolderSend(folder: TransferEntry): void {
  useTransferLedgerStore.getState().hide(folder.id);
  for (const f of folder.files) {
    if (f.state === 'uploading') {
      bridge.CancelTransfer(f.id).catch(() => undefined);
    }
  }
}

/**
 * Runs a download call (`DownloadFile` or `ResumeDownload`) of the received file `entry` and says
 * how it ended. A pause is no failure; the card shows either from the ledger.
 */
async function followDownload(entry: TransferEntry, run: () => Promise<unknown>, path?: string) {
  const epoch = currentEpoch();
  try {
    await run();
  } catch (err) {
    if (epoch !== currentEpoch()) return;
    const text = failureText(err);
    announce(isPausedText(text) ? `${entry.name} paused` : `Downloading ${entry.name} failed: ${text}`);
    return;
  }
  if (epoch !== currentEpoch()) return;
  const saved = path ?? useTransferLedgerStore.getState().entries[entry.id]?.path ?? entry.path;
  if (saved) useSavedPathStore.getState().remember(entry.id, saved);
  announce(`${entry.name} downloaded`);
}

/** Asks where to save a received file and downloads it there; nothing when the dialog is cancelled. */
export async function saveEntry(entry: TransferEntry): Promise<void> {
  const path = await bridge.PickSaveLocation(entry.name || 'download');
  if (!path) return;
  void followDownload(entry, () => bridge.DownloadFile(entry.id, path), path);
}

/** "Resume": the download goes on into its remembered place, with no dialog. */
export function resumeEntry(entry: TransferEntry): Promise<void> {
  return followDownload(entry, async () => {
    try {
      await bridge.ResumeDownload(entry.id);
    } catch (err) {
      // A failed download that kept nothing starts again at the same place.
      if (!failureText(err).startsWith(nothingToResume) || !entry.path) throw err;
      await bridge.DownloadFile(entry.id, entry.path);
    }
  });
}

export function pauseEntry(entry: TransferEntry): void {
  bridge.PauseDownload(entry.id).catch((err) => showFailure('Could not pause', err));
}

/** The reason in a folder file's failure, without the "failed to download PATH: " in front. */
function reasonOf(text: string, relativePath: string): string {
  const prefix = `failed to download ${relativePath}: `;
  return text.startsWith(prefix) ? text.slice(prefix.length) : text;
}

/**
 * The folder entry once the ledger's news of the ended download has reached the page (no file
 * still downloading; the call's answer can overtake the last file's update), or after `waitMs`.
 */
function settledFolder(folderId: string, waitMs = 3000): Promise<TransferEntry | undefined> {
  const until = Date.now() + waitMs;
  return new Promise((resolve) => {
    const look = () => {
      const folder = useTransferLedgerStore.getState().entries[folderId];
      if (!folder || !folder.files.some((f) => f.state === 'downloading') || Date.now() > until) resolve(folder);
      else setTimeout(look, 100);
    };
    look();
  });
}

/** After a folder's download ended, what did not arrive, named in one error toast. */
async function reportFolderDownload(folderId: string, folderName: string, failure: string | null) {
  if (failure !== null && isPausedText(failure)) {
    announce(`${folderName} paused`);
    return;
  }
  const epoch = currentEpoch();
  const folder = await settledFolder(folderId);
  if (epoch !== currentEpoch()) return;
  const missing = (folder?.files ?? [])
    .filter((f) => f.state !== 'done')
    .map((f) => {
      const why = f.state === 'cancelled' || f.state === 'declined' ? 'cancelled' : reasonOf(f.error, f.name);
      return why ? `${f.name} (${why})` : f.name;
    });
  if (missing.length > 0) {
    useToastStore.getState().add({ type: 'error', message: `Not downloaded from ${folderName}: ${missing.join(', ')}` });
  } else if (failure !== null) {
    showFailure(`Could not download ${folderName}`, failure);
  }
}

async function followFolderDownload(folder: TransferEntry, run: () => Promise<unknown>) {
  const epoch = currentEpoch();
  let failure: string | null = null;
  try {
    await run();
  } catch (err) {
    failure = failureText(err);
  }
  if (epoch !== currentEpoch()) return;
  const path = useTransferLedgerStore.getState().entries[folder.id]?.path;
  if (path) useSavedPathStore.getState().remember(folder.id, path);
  await reportFolderDownload(folder.id, folder.name, failure);
}

/**
 * "Download All" of a received folder: the user picks where (the first time), and the files not
 * yet here come as one download of the folder, which the process can pause and resume.
 */
export async function downloadFolderEntry(folder: TransferEntry): Promise<void> {
  let target: string;
  try {
    target = await bridge.PickDirectory();
  } catch {
    return;
  }
  if (!target) return;
  const files = folder.files
    .filter((f) => !['done', 'cancelled', 'declined'].includes(f.state))
    .map((f) => ({ transferId: f.id, relativePath: f.name, fileSize: f.size }));
  useSavedPathStore.getState().remember(folder.id, joinPath(target, folder.name));
  await followFolderDownload(folder, () => bridge.DownloadFolder(target, folder.name, files));
}

/** "Resume" of a received folder: the rest goes on into the same place, no dialog. */
export function resumeFolderEntry(folder: TransferEntry): Promise<void> {
  return followFolderDownload(folder, () => bridge.ResumeDownload(folder.id));
}

export function pauseFolderEntry(folder: TransferEntry): void {
  bridge.PauseDownload(folder.id).catch((err) => showFailure('Could not pause', err));
}
