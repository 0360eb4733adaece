// What each backend event does to the stores. Every handler reads the stores as they are when
// the event is handled, so a folder announced by one event is seen by the progress that follows.
import { useAuthStore } from '../../stores/authStore';
import { useContactsStore } from '../../stores/contactsStore';
import { useNotificationStore } from '../../stores/notificationStore';
import { useToastStore } from '../../stores/toastStore';
import { useTransferStore, type FolderFileEntry } from '../../stores/transferStore';
import { asPayload, num, text, transferId, type Payload } from './payload';

export type EventHandlerTable = Record<string, (payload: unknown) => void>;

const transfers = () => useTransferStore.getState();

function isFolderFile(id: string): boolean {
  return transfers().folders.some((g) => g.files.some((f) => f.transferId === id));
}

function percent(bytes: number, size: number | undefined): number {
  return size ? (bytes / size) * 100 : 0;
}

function relayProgress(value: unknown) {
  const t = transferId(value);
  if (!t) return;
  const { p, id } = t;
  const bytesRead = num(p, 'bytes_read');
  const size = num(p, 'size');
  if (isFolderFile(id)) {
    transfers().updateFolderFile(id, { bytesSent: bytesRead ?? 0 });
    return;
  }
  // An own upload is listed under its path until its first progress names the transfer ID.
  const filename = text(p, 'filename');
  if (filename && !transfers().active.some((a) => a.transfer.id === id)) {
    transfers().joinUpload(id, filename, size ?? 0);
  }
  const progress = num(p, 'progress');
  if (progress !== undefined) transfers().updateProgress(id, progress);
  else if (bytesRead !== undefined && size !== undefined)
    transfers().updateProgress(id, percent(bytesRead, size));
}

function relayUploadProgress(value: unknown) {
  const t = transferId(value);
  if (!t) return;
  const { p, id } = t;
  const bytesRead = num(p, 'bytes_read') ?? 0;
  if (isFolderFile(id)) {
    transfers().updateFolderFile(id, { bytesSent: bytesRead });
    return;
  }
  const size = num(p, 'size');
  if (!transfers().active.some((a) => a.transfer.id === id)) {
    transfers().addActive({
      transfer: {
        id,
        filename: text(p, 'filename') || 'Unknown',
        file_size: size ?? 0,
        status: 'uploading',
        sender_id: '',
        recipient_id: '',
        created_at: new Date().toISOString(),
      },
      progress: 0,
      direction: 'inbound',
    });
  }
  transfers().updateProgress(id, percent(bytesRead, size));
}

function relayReady(value: unknown) {
  const t = transferId(value);
  if (!t) return;
  if (isFolderFile(t.id)) transfers().updateFolderFile(t.id, { status: 'pending' });
  else transfers().removeActive(t.id);
  void transfers().fetchIncoming();
}

function relayComplete(value: unknown) {
  const t = transferId(value);
  if (!t) return;
  transfers().removeActive(t.id);
  void transfers().fetchIncoming();
  void transfers().fetchHistory();
}

function relayCancelled(value: unknown) {
  const t = transferId(value);
  if (!t) return;
  transfers().removeActive(t.id);
  if (isFolderFile(t.id)) transfers().updateFolderFile(t.id, { status: 'cancelled' });
}

function contactRequest(value: unknown) {
  void useContactsStore.getState().fetchContacts();
  const p = asPayload(value);
  const name = (p && (text(p, 'username') || text(p, 'user_id'))) || 'Someone';
  useToastStore.getState().add({ type: 'info', message: `New contact request from ${name}` });
}

function contactAccepted() {
  void useContactsStore.getState().fetchContacts();
  useToastStore.getState().add({ type: 'success', message: 'Contact request accepted' });
}

function offlineDeliveryReady() {
  void transfers().fetchIncoming();
  void useNotificationStore.getState().fetch();
}

function folderFileComplete(value: unknown) {
  const t = transferId(value);
  if (!t) return;
  if (isFolderFile(t.id)) {
    const size = num(t.p, 'size');
    transfers().updateFolderFile(
      t.id,
      size ? { status: 'completed', bytesSent: size } : { status: 'completed' },
    );
  } else {
    transfers().removeActive(t.id);
  }
}

function folderFileError(value: unknown) {
  const t = transferId(value);
  if (t) transfers().updateFolderFile(t.id, { status: 'failed' });
}

function announcedFiles(p: Payload): FolderFileEntry[] | null {
  if (!Array.isArray(p.files)) return null;
  return p.files.map((raw): FolderFileEntry => {
    const f = asPayload(raw) ?? {};
    return {
      transferId: text(f, 'transferId') ?? '',
      relativePath: text(f, 'relativePath') ?? '',
      fileSize: num(f, 'fileSize') ?? 0,
      bytesSent: 0,
      status: 'pending',
    };
  });
}

function folderTransfer(value: unknown) {
  const p = asPayload(value);
  const files = p && announcedFiles(p);
  if (!p || !files) return;
  const ownId = useAuthStore.getState().user?.user_id;
  const from = text(p, 'from');
  const direction = from && from !== ownId ? 'inbound' : 'outbound';

  const announced = new Set(files.map((f) => f.transferId));
  for (const group of transfers().folders) {
    for (const f of group.files) {
      if (announced.has(f.transferId)) transfers().removeActive(f.transferId);
    }
  }

  const folderName = text(p, 'folderName') ?? '';
  transfers().addFolder({ folderId: text(p, 'folderId') ?? '', folderName, direction, files });

  if (direction === 'inbound') {
    useToastStore.getState().add({ type: 'info', message: `Incoming folder: ${folderName}` });
    void useNotificationStore.getState().fetch();
    void transfers().fetchIncoming();
  }
}

export const eventHandlers: EventHandlerTable = {
  'relay-progress': relayProgress,
  'relay-upload-progress': relayUploadProgress,
  'relay-ready': relayReady,
  'relay-complete': relayComplete,
  'relay-cancelled': relayCancelled,
  notification: () => void useNotificationStore.getState().fetch(),
  'contact-request': contactRequest,
  'contact-accepted': contactAccepted,
  'offline-delivery-ready': offlineDeliveryReady,
  'folder-file-complete': folderFileComplete,
  'folder-file-error': folderFileError,
  'folder-transfer': folderTransfer,
};
