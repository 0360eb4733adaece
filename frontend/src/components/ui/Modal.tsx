import { useId, useRef, type ReactNode } from 'react';
import { motion } from 'framer-motion';
import { X } from 'lucide-react';
import { classNames } from '../../lib/classNames';
import { focusablesIn } from '../../lib/focus';
import { useFocusTrap } from '../../lib/useFocusTrap';
import { Button } from './Button';

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title: string;
  children: ReactNode;
  className?: string;
  /** Where the focus goes on close when the control that opened the dialog is gone. */
  fallbackFocus?: () => HTMLElement | null | undefined;
}

/**
 * A dialog over the whole window. While open, Escape anywhere in the page closes it, Tab stays
 * inside the panel, and the focus returns to where it was once the dialog closes, or, when that
 * control is gone, to what `fallbackFocus` names.
 */
export function Modal({ open, onClose, title, children, className, fallbackFocus }: ModalProps) {
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useFocusTrap(panel, open, {
    onEscape: onClose,
    // The first control after the close button, which is the dialog's own choice.
    initial: (root) => focusablesIn(root)[1],
    fallback: fallbackFocus,
  });

  if (!open) return null;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center px-4">
      <div
        data-testid="modal-backdrop"
        className="absolute inset-0 bg-black/40 backdrop-blur-sm"
        onClick={onClose}
        aria-hidden
      />
      <motion.div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        initial={{ opacity: 0, scale: 0.97 }}
        animate={{ opacity: 1, scale: 1 }}
        transition={{ duration: 0.15 }}
        className={classNames(
          'relative w-full max-w-md rounded-xl bg-surface p-6 shadow-lg',
          className,
        )}
      >
        <div className="mb-4 flex items-center justify-between">
          <h2 id={titleId} className="text-lg font-semibold text-gray-900">
            {title}
          </h2>
          <Button variant="ghost" size="icon-sm" aria-label="Close dialog" onClick={onClose}>
            <X size={18} aria-hidden />
          </Button>
        </div>
        {children}
      </motion.div>
    </div>
  );
}
