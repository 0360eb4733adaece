import { describe, expect, it } from 'vitest';
import { applyTheme, asThemeChoice, resolveTheme } from './theme';

/** A stand-in for the desktop's colour-scheme preference that can change while the page runs. */
function desktop(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: dark,
    addEventListener: (_: string, f: () => void) => listeners.add(f),
    removeEventListener: (_: string, f: () => void) => listeners.delete(f),
  };
  return {
    media: { matchMedia: () => query as unknown as MediaQueryList },
    set(next: boolean) {
      query.matches = next;
      listeners.forEach((f) => f());
    },
    listeners,
  };
}

describe('theme', () => {
  it.each([
    ['system', false, 'light'],
    ['system', true, 'dark'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
  ] as const)('%s on a desktop that prefers dark: %s is %s', (choice, desktopDark, want) => {
    expect(resolveTheme(choice, desktopDark)).toBe(want);
  });

  it.each([
    ['dark', 'dark'],
    ['light', 'light'],
    ['system', 'system'],
    [undefined, 'system'],
    ['Dark', 'system'],
    [1, 'system'],
  ])('the setting %s reads as %s', (value, want) => {
    expect(asThemeChoice(value)).toBe(want);
  });

  it('"system" follows the desktop as it changes until stopped; a fixed choice ignores it', () => {
    const root = document.createElement('html');
    const d = desktop(false);
    const stop = applyTheme('system', root, d.media);
    expect(root.dataset.theme).toBe('light');
    d.set(true);
    expect(root.dataset.theme).toBe('dark');
    stop();
    expect(d.listeners.size).toBe(0);
    applyTheme('light', root, d.media);
    expect(root.dataset.theme).toBe('light');
    expect(d.listeners.size).toBe(0);
  });
});
