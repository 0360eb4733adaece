import { useRef } from 'react';
import { AnimatePresence, motion } from 'framer-motion';
import { CircleCheckBig, CircleX, Info, TriangleAlert, X, type LucideIcon } from 'lucide-react';
import { classNames } from '../lib/classNames';
import { toastVariants } from '../lib/motion';
import { shownToasts, useToastStore, type Toast, type ToastType } from '../stores/toastStore';
import { Button } from './ui/Button';

const looks: Record<ToastType, { icon: LucideIcon; box: string; iconColour: string }> = {
  success: {
    icon: CircleCheckBig,
    box: 'bg-emerald-50 border-emerald-200 text-emerald-800',
    iconColour: 'text-emerald-600',
  },
  error: { icon: CircleX, box: 'bg-red-50 border-red-200 text-red-800', iconColour: 'text-red-600' },
  info: { icon: Info, box: 'bg-sky-50 border-sky-200 text-sky-800', iconColour: 'text-sky-600' },
  warning: {
    icon: TriangleAlert,
    box: 'bg-amber-50 border-amber-200 text-amber-800',
    iconColour: 'text-amber-600',
  },
};

/**
 * The toasts, in the window's top right corner: the newest three, oldest on top, and a line
 * counting the older ones still waiting. Screen readers hear each message once, from two live
 * regions that are always in the page (errors at once, the rest when the reader is idle); the
 * toasts themselves are not live, so nothing is read twice. While the pointer or the keyboard
 * focus is on the toasts, none of them times out.
 */
export function ToastView() {
  const toasts = useToastStore((s) => s.toasts);
  const remove = useToastStore((s) => s.remove);
  const hold = useToastStore((s) => s.hold);
  const stack = useRef<HTMLDivElement>(null);
  const { shown, folded } = shownToasts(toasts);

  const dismiss = (toast: Toast, button: HTMLElement) => {
    const hadFocus = document.activeElement === button;
    remove(toast.id);
    if (!hadFocus) return;
    // The focus goes to the close button of the toast that is now where this one was (or of
    // the one before it), else back into the page: never to the body. The closed toast's own
    // button stays in the page while it fades out, so it is skipped by its id.
    const left = shownToasts(useToastStore.getState().toasts).shown;
    const at = shown.findIndex((t) => t.id === toast.id);
    const next = shown.slice(at + 1).find((t) => left.includes(t)) ?? left[left.length - 1];
    requestAnimationFrame(() => {
      const target = next && stack.current?.querySelector<HTMLElement>(`[data-toast-close="${next.id}"]`);
      (target ?? document.querySelector<HTMLElement>('main') ?? document.querySelector<HTMLElement>('h1'))?.focus();
    });
  };

  // One labelled region holds the toasts and their live regions, so they are inside a landmark.
  return (
    <section aria-label="Messages">
      <LiveRegion toasts={toasts.filter((t) => t.type !== 'error')} assertive={false} />
      <LiveRegion toasts={toasts.filter((t) => t.type === 'error')} assertive />
      <div
        ref={stack}
        data-testid="toasts"
        // Held by a pointer that moves over the toasts, not by one that rests where a toast
        // appeared under it: that would keep them all on screen, covering what is below.
        onMouseMove={() => hold(true)}
        onMouseLeave={() => hold(stack.current?.contains(document.activeElement) ?? false)}
        onFocus={() => hold(true)}
        onBlur={(e) => {
          if (!stack.current?.contains(e.relatedTarget as Node | null)) hold(stack.current?.matches(':hover') ?? false);
        }}
        className="pointer-events-none fixed top-4 right-4 z-[100] flex w-full max-w-sm flex-col gap-2"
      >
        <AnimatePresence initial={false}>
          {shown.map((toast) => {
            const look = looks[toast.type] ?? looks.info;
            const Icon = look.icon;
            return (
              <motion.div
                key={toast.id}
                layout
                variants={toastVariants}
                initial="initial"
                animate="animate"
                exit="exit"
                data-testid="toast"
                data-type={toast.type}
                className={classNames(
                  'pointer-events-auto flex items-center gap-3 rounded-lg border px-4 py-3 shadow-lg',
                  look.box,
                )}
              >
                <Icon size={20} className={classNames('shrink-0', look.iconColour)} aria-hidden />
                <p className="flex-1 text-sm">{toast.message}</p>
                <Button
                  variant="ghost"
                  size="icon-sm"
                  data-toast-close={toast.id}
                  aria-label="Close message"
                  onClick={(e) => dismiss(toast, e.currentTarget)}
                  className="text-current hover:bg-black/5 hover:text-current"
                >
                  <X size={16} aria-hidden />
                </Button>
              </motion.div>
            );
          })}
        </AnimatePresence>
        {folded > 0 && (
          <p
            data-testid="toasts-folded"
            className="pointer-events-auto self-end rounded-md border border-gray-200 bg-surface px-2 py-1 text-xs text-gray-600 shadow-sm"
          >
            {folded} more
          </p>
        )}
      </div>
    </section>
  );
}

/**
 * A live region that stays in the page; a message is read when its line is added. It has no
 * alert or status role: those would make it count as an alert on screen while it is empty.
 */
function LiveRegion({ toasts, assertive }: { toasts: Toast[]; assertive: boolean }) {
  return (
    <div
      aria-live={assertive ? 'assertive' : 'polite'}
      aria-relevant="additions text"
      data-testid={assertive ? 'toast-alerts' : 'toast-status'}
      className="sr-only"
    >
      {toasts.map((t) => (
        <p key={t.id}>{t.message}</p>
      ))}
    </div>
  );
}
