import { Bell } from 'lucide-react';
import type { Notification } from '../bridge/records';
import { classNames } from '../lib/classNames';
import { timeAgo } from '../lib/format';
import { Button } from './ui/Button';

/** The disc colour for a notification's type. */
export function notificationDisc(type: string): string {
  switch (type) {
    case 'contact_request':
    case 'contact_accepted':
      return 'bg-emerald-500';
    case 'transfer_received':
    case 'transfer_completed':
      return 'bg-blue-500';
    case 'transfer_declined':
    case 'transfer_cancelled':
      return 'bg-red-500';
    default:
      return 'bg-orange-500';
  }
}

/** One notification; pressing an unread one marks it read. */
export function NotificationCard({
  notification: n,
  onMarkRead,
}: {
  notification: Notification;
  onMarkRead: (id: string) => void;
}) {
  return (
    <Button
      variant="ghost"
      size="row"
      data-testid="notification-card"
      onClick={() => {
        if (!n.read) onMarkRead(n.id);
      }}
      className={classNames(
        'w-full items-start gap-3 rounded-lg border border-gray-200 bg-surface p-4 shadow-card hover:bg-gray-50',
        !n.read && 'border-l-4 border-l-accent bg-accent-light/40',
      )}
    >
      <span
        data-testid="notification-disc"
        className={classNames(
          'flex size-8 shrink-0 items-center justify-center rounded-full',
          notificationDisc(n.type),
        )}
      >
        <Bell size={16} className="text-white" aria-hidden />
      </span>
      <span className="min-w-0 flex-1">
        <span className="flex items-start justify-between gap-2">
          <span
            className={classNames('text-sm', n.read ? 'text-gray-600' : 'font-semibold text-gray-900')}
          >
            {n.title}
          </span>
          <span className="shrink-0 whitespace-nowrap text-xs text-gray-400">{timeAgo(n.created_at)}</span>
        </span>
        <span className="block text-sm text-gray-500">{n.message}</span>
      </span>
    </Button>
  );
}
