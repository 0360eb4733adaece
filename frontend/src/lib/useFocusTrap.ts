import { useEffect, useRef, type RefObject } from 'react';
import { focusablesIn, nextInCycle } from './focus';

export interface FocusTrapOptions {
  /** Escape anywhere in the page while the trap is on. */
  onEscape(): void;
  /** What gets the focus first; by default the first control inside. */
  initial?: (root: HTMLElement) => HTMLElement | null | undefined;
  /** Where the focus goes on release when the element focused before is gone. */
  fallback?: () => HTMLElement | null | undefined;
}

/**
 * While `active`: moves the focus into `root`, keeps Tab and Shift+Tab inside it, and calls
 * `onEscape` on Escape. On release the focus returns to the element that had it before (or to
 * `fallback` when that one is no longer in the page), so it never drops to the page body.
 */
export function useFocusTrap(root: RefObject<HTMLElement | null>, active: boolean, options: FocusTrapOptions) {
  // The latest options, so that new functions on every render do not re-arm the trap.
  const latest = useRef(options);
  latest.current = options;

  useEffect(() => {
    if (!active) return;
    const before = document.activeElement as HTMLElement | null;
    const el = root.current;
    if (el) {
      const first = latest.current.initial?.(el) ?? focusablesIn(el)[0] ?? el;
      first.focus();
    }
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        latest.current.onEscape();
        return;
      }
      if (e.key !== 'Tab' || !root.current) return;
      const next = nextInCycle(focusablesIn(root.current), document.activeElement, e.shiftKey);
      if (!next) return;
      e.preventDefault();
      next.focus();
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      if (before && before !== document.body && document.contains(before)) before.focus();
      else latest.current.fallback?.()?.focus();
    };
  }, [active, root]);
}
