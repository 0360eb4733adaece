// Shared animation values for framer-motion, so the frame, popups and toasts move alike.
import type { Transition, Variants } from 'framer-motion';

/** Popups and menus under a button: fade in while sliding 6 px down. */
export const popupMotion = {
  initial: { opacity: 0, y: -6 },
  animate: { opacity: 1, y: 0 },
  exit: { opacity: 0, y: -6 },
  transition: { duration: 0.15, ease: 'easeOut' } satisfies Transition,
};

/** The narrow-window drawer slides in from 300 px off screen. */
export const drawerMotion = {
  initial: { x: -300 },
  animate: { x: 0 },
  exit: { x: -300 },
  transition: { type: 'spring', damping: 25, stiffness: 250 } satisfies Transition,
};

export const backdropMotion = {
  initial: { opacity: 0 },
  animate: { opacity: 1 },
  exit: { opacity: 0 },
  transition: { duration: 0.2 } satisfies Transition,
};

/** Toasts come in from above and slightly smaller, and leave to the right. */
export const toastVariants: Variants = {
  initial: { opacity: 0, y: -20, scale: 0.95 },
  animate: { opacity: 1, y: 0, scale: 1, transition: { duration: 0.2, ease: 'easeOut' } },
  exit: { opacity: 0, x: 100, transition: { duration: 0.2, ease: 'easeIn' } },
};

/** A screen fades in from 4 px lower when it is shown (the CSS class does the same). */
export const screenFadeInClass = 'animate-fade-in';
