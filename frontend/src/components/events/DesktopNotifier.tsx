import { useEffect } from 'react';
import { subscribeEvent } from '../../bridge/runtime';
import { useAuthStore } from '../../stores/authStore';
import { personName, useNameStore } from '../../stores/nameStore';
import { useTransferLedgerStore } from '../../stores/transferLedgerStore';
import { useTransferStore } from '../../stores/transferStore';
import { createArrivalNotices } from './arrivalNotices';

export const desktopNotificationEvents = [
  'notification',
  'relay-ready',
  'relay-complete',
  'relay-cancelled',
  'contact-request',
  'contact-accepted',
  'folder-transfer',
] as const;

export const desktopNotificationIcon = '/icon.png';

/** How long a file's notice waits in case a folder announcement covers it. */
export const folderWaitMs = 1500;

function inKnownFolder(id: string): boolean {
  const ledger = useTransferLedgerStore.getState();
  const inLedger = ledger.order.some((key) => {
    const e = ledger.entries[key];
    return e?.kind === 'folder' && e.files.some((f) => f.id === id);
  });
  return inLedger || useTransferStore.getState().folders.some((g) => g.files.some((f) => f.transferId === id));
}

/** Raises operating-system notifications for backend events, once the user allowed them. */
export function DesktopNotifier() {
  useEffect(() => {
    if (typeof window === 'undefined' || !('Notification' in window)) return;
    const Notify = window.Notification;
    // The answer is not awaited; the web view remembers it once given.
    void Promise.resolve()
      .then(() => Notify.requestPermission())
      .catch(() => undefined);

    const notices = createArrivalNotices({
      holdMs: folderWaitMs,
      ownId: () => useAuthStore.getState().user?.user_id,
      nameOf: (id) => personName(useNameStore.getState().names, id),
      inKnownFolder,
      show(content) {
        if (Notify.permission !== 'granted') return;
        try {
          new Notify(content.title, { body: content.body, icon: desktopNotificationIcon });
        } catch {
          // A web view that refuses to construct notifications shows none.
        }
      },
    });
    const unsubscribes = desktopNotificationEvents.map((name) =>
      subscribeEvent(name, (payload: unknown) => notices.handle(name, payload)),
    );
    return () => {
      unsubscribes.forEach((unsubscribe) => unsubscribe());
      notices.dispose();
    };
  }, []);
  return null;
}
