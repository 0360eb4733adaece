import { AnimatePresence, motion } from 'framer-motion';
import { CircleCheckBig, CircleX, Info, TriangleAlert, X, type LucideIcon } from 'lucide-react';
import { classNames } from '../lib/classNames';
import { toastVariants } from '../lib/motion';
import { useToastStore, type ToastType } from '../stores/toastStore';

const looks: Record<ToastType, { icon: LucideIcon; box: string; iconColour: string }> = {
  success: {
    icon: CircleCheckBig,
    box: 'bg-emerald-50 border-emerald-200 text-emerald-800',
    iconColour: 'text-emerald-500',
  },
  error: { icon: CircleX, box: 'bg-red-50 border-red-200 text-red-800', iconColour: 'text-red-500' },
  info: { icon: Info, box: 'bg-sky-50 border-sky-200 text-sky-800', iconColour: 'text-sky-500' },
  warning: {
    icon: TriangleAlert,
    box: 'bg-amber-50 border-amber-200 text-amber-800',
    iconColour: 'text-amber-500',
  },
};

/** The toasts on screen, oldest on top, in the window's top right corner. */
export function ToastView() {
  const toasts = useToastStore((s) => s.toasts);
  const remove = useToastStore((s) => s.remove);
  return (
    <div className="pointer-events-none fixed top-4 right-4 z-[100] flex w-full max-w-sm flex-col gap-2">
      <AnimatePresence initial={false}>
        {toasts.map((toast) => {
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
              // Announced without moving the focus: errors at once, the rest when the reader is idle.
              role={toast.type === 'error' ? 'alert' : 'status'}
              aria-live={toast.type === 'error' ? 'assertive' : 'polite'}
              aria-atomic="true"
              className={classNames(
                'pointer-events-auto flex items-center gap-3 rounded-lg border px-4 py-3 shadow-lg',
                look.box,
              )}
            >
              <Icon size={20} className={classNames('shrink-0', look.iconColour)} aria-hidden />
              <p className="flex-1 text-sm">{toast.message}</p>
              <button
                type="button"
                aria-label="Close message"
                onClick={() => remove(toast.id)}
                className="shrink-0 opacity-70 transition-opacity hover:opacity-100"
              >
                <X size={16} aria-hidden />
              </button>
            </motion.div>
          );
        })}
      </AnimatePresence>
    </div>
  );
}
