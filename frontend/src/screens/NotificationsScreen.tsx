import { useEffect, useRef } from 'react';
import { Bell, CheckCheck } from 'lucide-react';
import { NotificationCard } from '../components/NotificationCard';
import { Button } from '../components/ui/Button';
import { Card } from '../components/ui/Card';
import { Spinner } from '../components/ui/Spinner';
import { classNames } from '../lib/classNames';
import { screenFadeInClass } from '../lib/motion';
import { useNotificationStore } from '../stores/notificationStore';
import { ScreenHeading } from './ScreenHeading';

export function notificationsSubtitle(total: number, unread: number): string {
  return unread > 0 ? `${total} total, ${unread} unread` : `${total} total`;
}

/** The user's notifications; pressing one marks it read. */
export function NotificationsScreen() {
  const items = useNotificationStore((s) => s.items);
  const unread = useNotificationStore((s) => s.unread);
  const total = useNotificationStore((s) => s.total);
  const loading = useNotificationStore((s) => s.loading);
  const heading = useRef<HTMLHeadingElement>(null);

  useEffect(() => {
    void useNotificationStore.getState().fetch();
  }, []);

  // A failed marking changes nothing and shows nothing.
  const markRead = (id: string) => useNotificationStore.getState().markRead(id).catch(() => undefined);
  // The button goes once everything is read; the focus goes to the screen's title, not the body.
  const markAllRead = () =>
    useNotificationStore
      .getState()
      .markAllRead()
      .then(
        () => heading.current?.focus(),
        () => undefined,
      );

  return (
    <section className={classNames('flex flex-col gap-6', screenFadeInClass)}>
      <div className="flex items-start justify-between gap-4">
        <ScreenHeading ref={heading} title="Notifications" subtitle={notificationsSubtitle(total, unread)} />
        {unread > 0 && (
          <Button variant="link" size="inline" onClick={() => void markAllRead()}>
            <CheckCheck size={16} aria-hidden />
            Mark all read
          </Button>
        )}
      </div>
      {loading ? (
        <div className="flex justify-center">
          <Spinner size={24} className="text-accent" />
        </div>
      ) : items.length === 0 ? (
        <Card className="flex flex-col items-center p-12 text-center">
          <Bell size={32} className="text-gray-300" aria-hidden />
          <p className="mt-3 text-gray-500">No notifications yet</p>
          <p className="text-sm text-gray-400">
            When someone sends you a contact request or files, it will show up here.
          </p>
        </Card>
      ) : (
        <ul className="flex flex-col gap-2">
          {items.map((n) => (
            <li key={n.id}>
              <NotificationCard notification={n} onMarkRead={(id) => void markRead(id)} />
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
