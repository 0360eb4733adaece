// Which backend events raise a desktop notification, so that each arrival is told once: a file
// when the relay holds it for this user, a folder once when it is announced (its files are not
// told one by one), and the service's own records except its per-file arrival ones, which the
// relay's message already told.
import { notificationContent, type DesktopNotificationContent } from './notificationContent';
import { asPayload, text } from './payload';

export interface ArrivalNoticeOptions {
  show(content: DesktopNotificationContent): void;
  /** How long a file's notice waits for a folder announcement that would cover it. */
  holdMs: number;
  ownId(): string | undefined;
  nameOf(userId: string): string;
  /** Whether the transfer is a file of a folder the page already knows. */
  inKnownFolder(transferId: string): boolean;
}

/** The service's record kinds that only repeat an arrival the relay's message told. */
const arrivalRecords = new Set(['transfer_received']);

export function folderNoticeBody(sender: string, folderName: string, count: number): string {
  return `${sender} sent the folder ${folderName} (${count} ${count === 1 ? 'file' : 'files'})`;
}

/** Takes the events one by one and raises the notices; `dispose` drops the ones still held. */
export function createArrivalNotices(o: ArrivalNoticeOptions) {
  const folderFiles = new Set<string>();
  const held = new Map<string, ReturnType<typeof setTimeout>>();

  const fileReady = (payload: unknown) => {
    const content = notificationContent(payload);
    if (!content) return;
    const p = asPayload(payload);
    const id = p ? text(p, 'transfer_id') : undefined;
    if (!id) {
      o.show(content);
      return;
    }
    if (folderFiles.has(id) || o.inKnownFolder(id) || held.has(id)) return;
    held.set(
      id,
      setTimeout(() => {
        held.delete(id);
        if (!folderFiles.has(id) && !o.inKnownFolder(id)) o.show(content);
      }, o.holdMs),
    );
  };

  const folderAnnounced = (payload: unknown) => {
    const p = asPayload(payload);
    if (!p || !Array.isArray(p.files)) return;
    const from = text(p, 'from');
    for (const raw of p.files) {
      const f = asPayload(raw);
      const id = f ? text(f, 'transferId') : undefined;
      if (!id) continue;
      folderFiles.add(id);
      const timer = held.get(id);
      if (timer !== undefined) {
        clearTimeout(timer);
        held.delete(id);
      }
    }
    if (!from || from === o.ownId()) return; // an own folder on its way out
    const count = p.files.length;
    o.show({ title: 'Folder received', body: folderNoticeBody(o.nameOf(from), text(p, 'folderName') ?? '', count) });
  };

  return {
    handle(event: string, payload: unknown) {
      if (event === 'relay-ready') return fileReady(payload);
      if (event === 'folder-transfer') return folderAnnounced(payload);
      if (event === 'notification') {
        const p = asPayload(payload);
        if (p && arrivalRecords.has(text(p, 'type') ?? '')) return;
      }
      const content = notificationContent(payload);
      if (content) o.show(content);
    },
    dispose() {
      held.forEach((timer) => clearTimeout(timer));
      held.clear();
    },
  };
}

