// Keyboard focus helpers shared by the dialogs, popups and lists of cards.

const focusableSelector =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** The controls inside `root` that Tab reaches, in document order. */
export function focusablesIn(root: ParentNode | null | undefined): HTMLElement[] {
  return Array.from(root?.querySelectorAll<HTMLElement>(focusableSelector) ?? []);
}

/**
 * The element Tab (or Shift+Tab) should move to from `current` so that the focus goes round
 * inside `items` instead of leaving them; undefined when there is nothing to move to.
 */
export function nextInCycle(items: HTMLElement[], current: Element | null, backwards: boolean) {
  if (items.length === 0) return undefined;
  const at = items.indexOf(current as HTMLElement);
  if (backwards) return at <= 0 ? items[items.length - 1] : items[at - 1];
  return at < 0 || at === items.length - 1 ? items[0] : items[at + 1];
}

/**
 * Called while `item` (one of the elements matching `selector` inside `list`) is still on
 * screen and about to go: returns a function that, once it is gone, names the element that took
 * its place (the next one), else the one before it, else `fallback`'s. Elements given the focus
 * this way need a tabindex (-1 is enough).
 */
export function successorLater(
  item: Element | null,
  list: ParentNode | null,
  selector: string,
  fallback: () => HTMLElement | null | undefined,
): () => HTMLElement | null | undefined {
  const before = list ? Array.from(list.querySelectorAll(selector)) : [];
  const at = item ? before.indexOf(item) : -1;
  return () => {
    const now = list ? Array.from(list.querySelectorAll<HTMLElement>(selector)) : [];
    const target = at < 0 ? undefined : (now[at] ?? now[at - 1]);
    return target ?? fallback();
  };
}
