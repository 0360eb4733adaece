import * as bridge from '../../bridge/operations';
import { failureText } from '../../lib/failureText';
import { isFullPath } from '../../lib/fullPath';
import { currentEpoch } from '../../stores/accountEpoch';
import { noteFolderSend } from '../../stores/folderSends';
import { personName, useNameStore } from '../../stores/nameStore';
import { useToastStore } from '../../stores/toastStore';
import { useTransferStore } from '../../stores/transferStore';

/** The name a dropped path is shown under: its last element, or the whole path if that is empty. */
export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  const name = path.slice(cut + 1);
  return name === '' ? path : name;
}


export const notFullPathText = 'the full path of this file is not known; choose it again';

export interface SendHooks {
  /** Called with yes before a folder's own send starts and with no after it returned. */
  setSendingFolder(sending: boolean): void;
}

function recipientName(recipientId: string): string {
  return personName(useNameStore.getState().names, recipientId);
}

/**
 * Sends `paths` to `recipientId` one after another: a folder through `SendFolder`, anything else
 * through the store's `sendFile` behind a placeholder card keyed by the path. A success says so
 * in a toast naming the file and the recipient, and the card goes; a failure keeps the card,
 * failed, with the text, "Retry" and "Dismiss". A path that is not a full path is never sent.
 */
export async function sendPaths(paths: string[], recipientId: string | undefined, hooks: SendHooks) {
  if (!recipientId) return;
  const epoch = currentEpoch();
  for (const path of paths) {
    if (epoch !== currentEpoch()) return;
    const store = useTransferStore.getState();
    if (!isFullPath(path)) {
      store.markSendFailed(path, fileNameOf(path), notFullPathText);
      continue;
    }

    let folder = false;
    try {
      folder = (await bridge.IsDir(path)) === true;
    } catch {
      folder = false;
    }

    if (folder) {
      await sendFolder(path, recipientId, hooks, epoch);
      continue;
    }

    const name = fileNameOf(path);
    store.addActive({
      transfer: {
        id: path,
        filename: name,
        file_size: 0,
        status: 'in_progress',
        sender_id: '',
        recipient_id: recipientId,
        created_at: new Date().toISOString(),
      },
      progress: 0,
      direction: 'outbound',
      sourcePath: path,
    });
    let sent;
    try {
      sent = await store.sendFile(recipientId, path);
    } catch (err) {
      if (epoch !== currentEpoch()) return;
      // A card already gone was cancelled (here or by the recipient): that is no failure to show.
      const card = useTransferStore.getState().active.some((a) => a.sourcePath === path);
      if (card) {
        useTransferStore
          .getState()
          .markSendFailed(path, name, failureText(err), { kind: 'file', path, recipientId });
      }
      continue;
    }
    if (epoch !== currentEpoch()) return;
    useToastStore.getState().add({ type: 'success', message: `Sent ${name} to ${recipientName(recipientId)}` });
    useTransferStore.getState().removeActive(sent.id);
    useTransferStore.getState().removeActive(path);
  }
}

async function sendFolder(path: string, recipientId: string, hooks: SendHooks, epoch: number) {
  const name = fileNameOf(path);
  const known = new Set(useTransferStore.getState().folders.map((g) => g.folderId));
  hooks.setSendingFolder(true);
  const endNote = noteFolderSend(name, recipientId);
  try {
    await bridge.SendFolder(path, recipientId);
  } catch (err) {
    if (epoch === currentEpoch()) {
      useTransferStore
        .getState()
        .markSendFailed(path, name, failureText(err), { kind: 'folder', path, recipientId });
    }
    return;
  } finally {
    endNote();
    hooks.setSendingFolder(false);
  }
  if (epoch !== currentEpoch()) return;
  // The folder this call announced: the newest outbound one of that name not known before it.
  const group = useTransferStore
    .getState()
    .folders.filter((g) => g.direction === 'outbound' && g.folderName === name && !known.has(g.folderId))
    .pop();
  if (!group) return; // cancelled with "Cancel All": its card is gone and nothing is claimed
  const failed = group.files.filter((f) => f.status === 'failed').map((f) => f.relativePath);
  const toasts = useToastStore.getState();
  if (failed.length > 0) {
    toasts.add({ type: 'error', message: `Not sent from ${name}: ${failed.join(', ')}` });
  } else if (group.files.every((f) => f.status === 'completed')) {
    toasts.add({ type: 'success', message: `Sent ${name} to ${recipientName(recipientId)}` });
  }
}

/** "Cancel All": cancels every file of the folder not yet complete, then drops the card. */
export function cancelFolder(folderId: string) {
  const store = useTransferStore.getState();
  const group = store.folders.find((g) => g.folderId === folderId);
  if (!group) return;
  for (const f of group.files) {
    if (f.status !== 'completed' && f.status !== 'cancelled') {
      store.cancel(f.transferId).catch(() => undefined);
    }
  }
  store.removeFolder(folderId);
}

/** "Retry" on a failed send: the card goes and the same file or folder goes again to the same person. */
export function retrySend(key: string, hooks: SendHooks) {
  const entry = useTransferStore.getState().active.find((a) => a.transfer.id === key || a.sourcePath === key);
  const again = entry?.retry;
  if (!again) return;
  useTransferStore.getState().removeActive(key);
  void sendPaths([again.path], again.recipientId, hooks);
}
