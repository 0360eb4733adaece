import { create } from 'zustand';
import * as bridge from '../bridge/operations';
import { applyTheme, asThemeChoice, type ThemeChoice } from '../lib/theme';

export interface ThemeState {
  choice: ThemeChoice;
  /** The user chose in this session: a settings answer that arrives late must not undo it. */
  chosen: boolean;
  /** Reads the saved choice from the settings; without one (or without settings) "system". */
  load(): Promise<void>;
  /**
   * Shows `choice` at once and saves it. A save that fails changes nothing on screen: the
   * choice holds for this session.
   */
  choose(choice: ThemeChoice): Promise<void>;
}

// The page has one theme; what follows the desktop for it is not state anyone renders.
let stopFollowing: () => void = () => {};
function show(choice: ThemeChoice) {
  stopFollowing();
  stopFollowing = applyTheme(choice);
}

/** The choice the shell put on the page before it loaded (the devhost does), else "system". */
function choiceGivenByShell(): ThemeChoice {
  return asThemeChoice(globalThis.document?.documentElement.dataset.themeChoice);
}

export const useThemeStore = create<ThemeState>()((set, get) => ({
  choice: choiceGivenByShell(),
  chosen: false,
  async load() {
    let saved: ThemeChoice = 'system';
    try {
      saved = asThemeChoice((await bridge.GetConfig())?.theme);
    } catch {
      return; // no settings to read: the page keeps following the desktop
    }
    if (get().chosen || saved === get().choice) return;
    set({ choice: saved });
    show(saved);
  },

  async choose(choice) {
    set({ choice, chosen: true });
    show(choice);
    try {
      await bridge.SetTheme(choice);
    } catch (err) {
      console.warn('The theme was not saved:', err);
    }
  },
}));

/** Before the first render: follow the desktop until the saved choice is known. */
export function startTheme() {
  show(useThemeStore.getState().choice);
  void useThemeStore.getState().load();
}
