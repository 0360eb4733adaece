// Light or dark: the user's choice, and what it comes to on this desktop.

export type ThemeChoice = 'system' | 'light' | 'dark';
export type Theme = 'light' | 'dark';

export const themeChoices: readonly ThemeChoice[] = ['system', 'light', 'dark'];

const darkQuery = '(prefers-color-scheme: dark)';

/** A stored setting as a choice; anything unknown (or missing) means "follow the desktop". */
export function asThemeChoice(value: unknown): ThemeChoice {
  return themeChoices.includes(value as ThemeChoice) ? (value as ThemeChoice) : 'system';
}

export function resolveTheme(choice: ThemeChoice, desktopDark: boolean): Theme {
  return choice === 'system' ? (desktopDark ? 'dark' : 'light') : choice;
}

/**
 * Shows `choice` on the page at once (the stylesheet keys on `data-theme`) and, for "system",
 * keeps following the desktop's preference as it changes. Returns the function that stops it.
 */
export function applyTheme(
  choice: ThemeChoice,
  root: HTMLElement = document.documentElement,
  media: Pick<Window, 'matchMedia'> | undefined = globalThis.window,
): () => void {
  const query = media?.matchMedia?.(darkQuery);
  const apply = () => {
    root.dataset.theme = resolveTheme(choice, query?.matches ?? false);
  };
  apply();
  if (choice !== 'system' || !query) return () => {};
  query.addEventListener('change', apply);
  return () => query.removeEventListener('change', apply);
}
