// Shared animation values for framer-motion, so the frame, popups and toasts move alike.
import { MotionGlobalConfig, type Transition, type Variants } from 'framer-motion';

const reducedMotionQuery = '(prefers-reduced-motion: reduce)';

/**
 * Makes every framer-motion animation instant while the system asks for reduced motion, and
 * follows the setting when it changes. Returns the function that stops following it. The CSS
 * animations are stopped by the matching media query in index.css.
 */
export function followReducedMotion(target: Pick<Window, 'matchMedia'> | undefined = globalThis.window) {
  const query = target?.matchMedia?.(reducedMotionQuery);
  if (!query) return () => {};
  const apply = () => {
    MotionGlobalConfig.instantAnimations = query.matches;
  };
  apply();
  query.addEventListener('change', apply);
  return () => query.removeEventListener('change', apply);
}

// Once for the page, when the first animated component is loaded.
followReducedMotion();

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
