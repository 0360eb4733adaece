import { motion } from 'framer-motion';
import { classNames } from '../../lib/classNames';
import { timeAgo } from '../../lib/format';
import { popupMotion } from '../../lib/motion';
import { useNavigationStore } from '../../stores/navigationStore';
import { useNotificationStore } from '../../stores/notificationStore';

/** How many notifications the header's popup lists; the notifications screen shows all. */
export const popupListLimit = 10;

export function NotificationPopup() {
  const items = useNotificationStore((s) => s.items);
  const unread = useNotificationStore((s) => s.unread);
  const closePopup = useNotificationStore((s) => s.closePopup);
  const markRead = useNotificationStore((s) => s.markRead);
  const markAllRead = useNotificationStore((s) => s.markAllRead);
  const navigate = useNavigationStore((s) => s.navigate);

  return (
    <motion.div
      {...popupMotion}
      role="dialog"
      aria-label="Notifications"
      className="absolute right-0 top-full z-30 mt-2 w-80 overflow-hidden rounded-lg border border-gray-200 bg-white shadow-lg"
    >
      <div className="flex items-center justify-between border-b border-gray-100 px-4 py-3">
        <span className="text-sm font-semibold text-gray-900">Notifications</span>
        <div className="flex items-center gap-3 text-xs">
          <button
            type="button"
            className="text-gray-500 hover:text-gray-900"
            onClick={() => {
              closePopup();
              navigate('notifications');
            }}
          >
            View all
          </button>
          {unread > 0 && (
            // A failed marking leaves the popup as it was; nothing is shown.
            <button
              type="button"
              className="font-medium text-accent-dark hover:underline"
              onClick={() => markAllRead().catch(() => undefined)}
            >
              Mark all read
            </button>
          )}
        </div>
      </div>
      <div className="max-h-80 overflow-y-auto">
        {items.length === 0 ? (
          <p className="py-8 text-center text-sm text-muted">No notifications</p>
        ) : (
          <ul>
            {items.slice(0, popupListLimit).map((n) => (
              <li key={n.id}>
                <button
                  type="button"
                  data-testid="popup-row"
                  onClick={() => {
                    if (!n.read) markRead(n.id).catch(() => undefined);
                  }}
                  className={classNames(
                    'flex w-full items-start gap-3 border-b border-gray-50 px-4 py-3 text-left transition-colors hover:bg-gray-50',
                    !n.read && 'bg-accent-light/50',
                  )}
                >
                  <span className="min-w-0 flex-1">
                    <span
                      className={classNames(
                        'block text-sm',
                        n.read ? 'text-gray-500' : 'font-medium text-gray-900',
                      )}
                    >
                      {n.title}
                    </span>
                    <span className="line-clamp-2 block text-xs text-gray-500">{n.message}</span>
                    <span className="mt-1 block text-[10px] text-muted">{timeAgo(n.created_at)}</span>
                  </span>
                  {!n.read && (
                    <span data-testid="unread-dot" className="mt-1.5 size-2 shrink-0 rounded-full bg-accent" />
                  )}
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </motion.div>
  );
}
