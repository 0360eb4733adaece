import { useEffect } from 'react';
import { subscribeEvent } from '../../bridge/runtime';
import { notificationContent } from './notificationContent';

export const desktopNotificationEvents = [
  'notification',
  'relay-ready',
  'relay-complete',
  'relay-cancelled',
  'contact-request',
  'contact-accepted',
] as const;

export const desktopNotificationIcon = '/icon.png';

/** Raises operating-system notifications for backend events, once the user allowed them. */
export function DesktopNotifier() {
  useEffect(() => {
    if (typeof window === 'undefined' || !('Notification' in window)) return;
    const Notify = window.Notification;
    // The answer is not awaited; the web view remembers it once given.
    void Promise.resolve()
      .then(() => Notify.requestPermission())
      .catch(() => undefined);

    const show = (payload: unknown) => {
      if (Notify.permission !== 'granted') return;
      const content = notificationContent(payload);
      if (!content) return;
      try {
        new Notify(content.title, { body: content.body, icon: desktopNotificationIcon });
      } catch {
        // A web view that refuses to construct notifications shows none.
      }
    };
    const unsubscribes = desktopNotificationEvents.map((name) => subscribeEvent(name, show));
    return () => unsubscribes.forEach((unsubscribe) => unsubscribe());
  }, []);
  return null;
}
