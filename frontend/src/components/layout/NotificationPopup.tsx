import { useRef, type RefObject } from 'react';
import { motion } from 'framer-motion';
import { classNames } from '../../lib/classNames';
import { timeAgo } from '../../lib/format';
import { popupMotion } from '../../lib/motion';
import { useFocusTrap } from '../../lib/useFocusTrap';
import { useNavigationStore } from '../../stores/navigationStore';
import { useNotificationStore } from '../../stores/notificationStore';
import { Button } from '../ui/Button';

/** How many notifications the header's popup lists; the notifications screen shows all. */
export const popupListLimit = 10;

/**
 * The bell's popup: takes the focus when it opens, keeps Tab inside, closes on Escape, and gives
 * the focus back to `anchor` (the bell) when it closes.
 */
export function NotificationPopup({ anchor }: { anchor: RefObject<HTMLElement | null> }) {
  const items = useNotificationStore((s) => s.items);
  const unread = useNotificationStore((s) => s.unread);
  const closePopup = useNotificationStore((s) => s.closePopup);
  const markRead = useNotificationStore((s) => s.markRead);
  const markAllRead = useNotificationStore((s) => s.markAllRead);
  const navigate = useNavigationStore((s) => s.navigate);
  const popup = useRef<HTMLDivElement>(null);
  const viewAll = useRef<HTMLButtonElement>(null);
  useFocusTrap(popup, true, { onEscape: closePopup, fallback: () => anchor.current });

  return (
    <motion.div
      {...popupMotion}
      ref={popup}
      role="dialog"
      aria-label="Notifications"
      tabIndex={-1}
      className="absolute right-0 top-full z-30 mt-2 w-80 overflow-hidden rounded-lg border border-gray-200 bg-surface shadow-lg"
    >
      <div className="flex items-center justify-between border-b border-gray-100 px-4 py-3">
        <span className="text-sm font-semibold text-gray-900">Notifications</span>
        <div className="flex items-center gap-3 text-xs">
          <Button
            ref={viewAll}
            variant="link"
            size="inline"
            className="text-xs font-normal text-gray-500 hover:text-gray-900"
            onClick={() => {
              closePopup();
              navigate('notifications');
            }}
          >
            View all
          </Button>
          {unread > 0 && (
            // A failed marking leaves the popup as it was; nothing is shown. Once it worked the
            // button goes, and the focus moves to its neighbour instead of dropping to the body.
            <Button
              variant="link"
              size="inline"
              className="text-xs"
              onClick={() =>
                markAllRead().then(
                  () => viewAll.current?.focus(),
                  () => undefined,
                )
              }
            >
              Mark all read
            </Button>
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
                <Button
                  variant="ghost"
                  size="row"
                  data-testid="popup-row"
                  onClick={() => {
                    if (!n.read) markRead(n.id).catch(() => undefined);
                  }}
                  className={classNames(
                    'w-full items-start gap-3 rounded-none border-b border-gray-50 px-4 py-3 hover:bg-gray-50 focus-visible:outline-offset-[-2px]',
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
                </Button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </motion.div>
  );
}
