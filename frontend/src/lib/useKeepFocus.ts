import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';

/** Marks the control that takes the focus when the one pressed inside a card is replaced. */
export const successorAttribute = 'data-successor';

function lost(el: Element | null): boolean {
  return el !== null && (!el.isConnected || (el as HTMLButtonElement).disabled === true);
}

/**
 * Keeps the keyboard focus inside the card `root` when the control that had it goes away (Pause
 * replaced by Resume, Accept by Pause, a button disabled while its work runs): after each render
 * in which that happened and nothing else took the focus, it moves to the card's first enabled
 * control marked with `data-successor`, else to the card itself (which needs a tabindex).
 */
export function useKeepFocus(root: RefObject<HTMLElement | null>): void {
  const last = useRef<Element | null>(null);
  // The focus was put on the card itself for want of a successor; one that appears takes it.
  const parked = useRef(false);
  useEffect(() => {
    const el = root.current;
    if (!el) return;
    const note = (e: FocusEvent) => {
      if (e.target !== el) parked.current = false;
      last.current = e.target as Element;
    };
    el.addEventListener('focusin', note);
    return () => el.removeEventListener('focusin', note);
  }, [root]);

  useLayoutEffect(() => {
    const card = root.current;
    if (!card) return;
    const active = document.activeElement;
    const onCard = parked.current && active === card;
    if (!onCard) {
      parked.current = false;
      if (!lost(last.current)) return;
      if (active && active !== document.body && active !== last.current) return;
    }
    const next = card.querySelector<HTMLElement>(`[${successorAttribute}]:not([disabled])`);
    if (next) {
      next.focus();
    } else if (!onCard) {
      card.focus();
      parked.current = true;
    }
  });
}
