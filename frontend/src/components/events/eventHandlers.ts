// What each backend event does to the stores. Every handler reads the stores as they are when
// the event is handled, so a folder announced by one event is seen by the progress that follows.
import { useAuthStore } from '../../stores/authStore';
import { useContactsStore } from '../../stores/contactsStore';
import { announce } from '../../stores/announcementStore';
import { recipientOfFolderSend } from '../../stores/folderSends';
import { noteNames, unknownPersonName } from '../../stores/nameStore';
import { useNotificationStore } from '../../stores/notificationStore';
import { useToastStore } from '../../stores/toastStore';
import { useTransferStore, type FolderFileEntry } from '../../stores/transferStore';
import type { AnnouncedFile, EventHandlerTable, EventPayloads, Forwarded } from '../../bridge/events';
import { asPayload, num, text, transferId } from './payload';

const transfers = () => useTransferStore.getState();

function isFolderFile(id: string): boolean {
  return transfers().folders.some((g) => g.files.some((f) => f.transferId === id));
}

function percent(bytes: number, size: number | undefined): number {
  return size ? (bytes / size) * 100 : 0;
}

function folderFileOf(id: string) {
  for (const g of transfers().folders) {
    const f = g.files.find((x) => x.transferId === id);
    if (f) return f;
  }
  return undefined;
}

/** An own send started on the send screen whose `SendFile` call has not answered yet. */
function isOwnSendUnderWay(id: string): boolean {
  return transfers().active.some(
    (a) =>
      a.transfer.id === id &&
      a.direction === 'outbound' &&
      a.sourcePath !== undefined &&
      a.transfer.status !== 'failed',
  );
}

function relayProgress(value: EventPayloads['relay-progress']) {
  const t = transferId(value);
  if (!t) return;
  const { p, id } = t;
  const bytesRead = num(p, 'bytes_read');
  const size = num(p, 'size');
  if (isFolderFile(id)) {
    // This side's own bytes: uploaded for an outbound folder, downloaded for an inbound one.
    transfers().updateFolderFile(id, { bytesSent: bytesRead ?? 0 });
    return;
  }
  const download = transfers().downloads[id];
  if (download) {
    const total = size ?? download.size;
    const shown = num(p, 'progress') ?? percent(bytesRead ?? 0, total);
    transfers().updateDownload(id, bytesRead ?? 0, total, shown);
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

function relayUploadProgress(value: EventPayloads['relay-upload-progress']) {
  const t = transferId(value);
  if (!t) return;
  const { p, id } = t;
  const bytesRead = num(p, 'bytes_read') ?? 0;
  if (isFolderFile(id)) {
    // The sender's upload, kept apart from what this side downloads.
    transfers().updateFolderFile(id, { uploadedBytes: bytesRead });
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

function relayReady(value: EventPayloads['relay-ready']) {
  const t = transferId(value);
  if (!t) return;
  const file = folderFileOf(t.id);
  if (file) transfers().updateFolderFile(t.id, { status: 'pending', uploadedBytes: file.fileSize });
  else transfers().removeActive(t.id);
  void transfers().fetchIncoming();
}

function relayComplete(value: EventPayloads['relay-complete']) {
  const t = transferId(value);
  if (!t) return;
  // An own send's card goes when its call answers, after the success toast.
  if (!isOwnSendUnderWay(t.id)) transfers().removeActive(t.id);
  void transfers().fetchIncoming();
  void transfers().fetchHistory();
}

function relayCancelled(value: EventPayloads['relay-cancelled']) {
  const t = transferId(value);
  if (!t) return;
  transfers().removeActive(t.id);
  if (isFolderFile(t.id)) transfers().updateFolderFile(t.id, { status: 'cancelled' });
}

function contactRequest(value: EventPayloads['contact-request']) {
  void useContactsStore.getState().fetchContacts();
  const p = asPayload(value);
  if (p) noteNames([{ id: text(p, 'user_id') ?? '', name: text(p, 'username') ?? '' }]);
  const name = (p && text(p, 'username')) || unknownPersonName;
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

function folderFileComplete(value: EventPayloads['folder-file-complete']) {
  const t = transferId(value);
  if (!t) return;
  if (isFolderFile(t.id)) {
    const size = num(t.p, 'size');
    const wasDone = folderDone(t.id);
    transfers().updateFolderFile(
      t.id,
      size ? { status: 'completed', bytesSent: size } : { status: 'completed' },
    );
    announceFolderDone(t.id, wasDone);
  } else {
    transfers().removeActive(t.id);
  }
}

/** Says once that the folder holding `id` just became complete. */
function announceFolderDone(id: string, wasDone: boolean) {
  const group = transfers().folders.find((g) => g.files.some((f) => f.transferId === id));
  if (!group || wasDone || !group.files.every((f) => f.status === 'completed')) return;
  announce(`${group.folderName} ${group.direction === 'outbound' ? 'sent' : 'received'}`);
}

function folderDone(id: string): boolean {
  const group = transfers().folders.find((g) => g.files.some((f) => f.transferId === id));
  return group !== undefined && group.files.every((f) => f.status === 'completed');
}

function folderFileError(value: EventPayloads['folder-file-error']) {
  const t = transferId(value);
  if (!t) return;
  const file = folderFileOf(t.id);
  // A file skipped because it was cancelled (here or by the recipient) was not sent, and did not fail.
  const cancelled = file?.status === 'cancelled' || text(t.p, 'error') === 'cancelled';
  transfers().updateFolderFile(t.id, { status: cancelled ? 'cancelled' : 'failed' });
  if (file && !cancelled && file.status !== 'failed') announce(`${file.relativePath} failed`);
}

function announcedFiles(p: NonNullable<Forwarded<{ files: AnnouncedFile[] }>>): FolderFileEntry[] | null {
  if (!Array.isArray(p.files)) return null;
  return p.files.map((raw): FolderFileEntry => {
    const f: NonNullable<Forwarded<AnnouncedFile>> = asPayload(raw) ?? {};
    return {
      transferId: text(f, 'transferId') ?? '',
      relativePath: text(f, 'relativePath') ?? '',
      fileSize: num(f, 'fileSize') ?? 0,
      bytesSent: 0,
      uploadedBytes: 0,
      status: 'pending',
    };
  });
}

// The sender of an inbound folder; the recipient of an outbound one, when this page sends it.
function peerOf(direction: 'inbound' | 'outbound', from: string | undefined, folderName: string) {
  const peerId = direction === 'inbound' ? from : recipientOfFolderSend(folderName);
  return peerId ? { peerId } : {};
}

function folderTransfer(value: EventPayloads['folder-transfer']) {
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
  transfers().addFolder({
    folderId: text(p, 'folderId') ?? '',
    folderName,
    direction,
    files,
    ...peerOf(direction, from, folderName),
  });

  if (direction === 'inbound') {
    useToastStore.getState().add({ type: 'info', message: `Incoming folder: ${folderName}` });
    void useNotificationStore.getState().fetch();
    void transfers().fetchIncoming();
  }
}

export const eventHandlers = {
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
} satisfies EventHandlerTable;
