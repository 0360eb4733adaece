import { create } from 'zustand';

/**
 * The one sentence the transfer screens' polite live region reads out: a card's change to
 * complete, failed or paused, said once. `count` tells two equal sentences apart.
 */
export interface AnnouncementState {
  text: string;
  count: number;
  announce(text: string): void;
  reset(): void;
}

export const useAnnouncementStore = create<AnnouncementState>()((set) => ({
  text: '',
  count: 0,
  announce(text) {
    set((s) => ({ text, count: s.count + 1 }));
  },
  reset() {
    set({ text: '', count: 0 });
  },
}));

export function announce(text: string): void {
  useAnnouncementStore.getState().announce(text);
}
