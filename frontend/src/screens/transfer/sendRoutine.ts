import * as bridge from '../../bridge/operations';
import { failureText } from '../../lib/failureText';
import { useTransferStore } from '../../stores/transferStore';

/** The name a dropped path is shown under: its last element, or the whole path if that is empty. */
export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  const name = path.slice(cut + 1);
  return name === '' ? path : name;
}

export interface SendHooks {
  /** Called with yes before a folder's own send starts and with no after it returned. */
  setSendingFolder(sending: boolean): void;
}

/**
 * Sends `paths` to `recipientId` one after another: a folder through `SendFolder`, anything else
 * through the store's `sendFile` behind a placeholder card keyed by the path. A path whose
 * folder test fails is sent as a file (and its failure then removes the card).
 */
export async function sendPaths(paths: string[], recipientId: string | undefined, hooks: SendHooks) {
  if (!recipientId) return;
  for (const path of paths) {
    let folder = false;
    try {
      folder = (await bridge.IsDir(path)) === true;
    } catch {
      folder = false;
    }

    if (folder) {
      hooks.setSendingFolder(true);
      try {
        await bridge.SendFolder(path, recipientId);
      } catch (err) {
        console.error('SendFolder failed:', failureText(err));
      }
      hooks.setSendingFolder(false);
      continue;
    }

    const store = useTransferStore.getState();
    store.addActive({
      transfer: {
        id: path,
        filename: fileNameOf(path),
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
    try {
      await store.sendFile(recipientId, path);
    } catch {
      // The text is kept in the store's error; the card goes away.
      useTransferStore.getState().removeActive(path);
    }
  }
}

/** "Cancel All": cancels the folder's files still waiting or on their way, then drops the card. */
export function cancelFolder(folderId: string) {
  const store = useTransferStore.getState();
  const group = store.folders.find((g) => g.folderId === folderId);
  if (!group) return;
  for (const f of group.files) {
    if ((f.status as string) === 'pending' || (f.status as string) === 'uploading') {
      store.cancel(f.transferId).catch(() => undefined);
    }
  }
  store.removeFolder(folderId);
}
