import { create } from 'zustand';

/** Files and folders handed to the client from outside, waiting for the user to pick whom to send them to. */
export interface StagedSendState {
  paths: string[];
  /** Adds paths not waiting yet, in order. */
  add(paths: string[]): void;
  clear(): void;
}

export const useStagedSendStore = create<StagedSendState>()((set) => ({
  paths: [],
  add(paths) {
    set((s) => ({ paths: [...s.paths, ...paths.filter((p, i) => !s.paths.includes(p) && paths.indexOf(p) === i)] }));
  },
  clear() {
    set({ paths: [] });
  },
}));
