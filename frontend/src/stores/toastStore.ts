import { create } from 'zustand';

export type ToastType = 'success' | 'error' | 'info' | 'warning';

export interface Toast {
  id: string;
  message: string;
  type: ToastType;
  /** Time on screen in milliseconds; errors ignore it and stay until dismissed. */
  duration?: number;
}

export const defaultToastDuration = 4000;

/** How many toasts are on screen at once; older ones wait, folded into "N more". */
export const toastsShown = 3;

export interface ToastState {
  /** Oldest first. */
  toasts: Toast[];
  /** The pointer or the keyboard focus is on the toasts: no clock runs. */
  held: boolean;
  /** Shows a message; returns its id. */
  add(toast: Omit<Toast, 'id'>): string;
  remove(id: string): void;
  hold(held: boolean): void;
}

/** The toasts on screen (the newest `toastsShown`, oldest first) and how many older ones wait. */
export function shownToasts(toasts: Toast[]): { shown: Toast[]; folded: number } {
  const folded = Math.max(0, toasts.length - toastsShown);
  return { shown: toasts.slice(folded), folded };
}

// Belongs to the page, not to the store's state: ids stay unique for the page's whole life.
let toastCounter = 0;

export const useToastStore = create<ToastState>()((set) => ({
  toasts: [],
  held: false,

  add(toast) {
    toastCounter += 1;
    const id = `toast-${toastCounter}`;
    set((s) => ({ toasts: [...s.toasts, { ...toast, id }] }));
    return id;
  },

  remove(id) {
    set((s) =>
      s.toasts.some((t) => t.id === id) ? { toasts: s.toasts.filter((t) => t.id !== id) } : s,
    );
  },

  hold(held) {
    set((s) => (s.held === held ? s : { held }));
  },
}));

// Each toast but an error has its own clock of `duration` ms, which runs only while the toast is
// on screen and not held; what is left is kept across pauses. The clocks follow every change of
// the store, whoever makes it (a reset included), so none outlives its toast.
interface Clock {
  left: number;
  startedAt: number;
  timer?: ReturnType<typeof setTimeout>;
}
const clocks = new Map<string, Clock>();

function followClocks(state: ToastState) {
  const live = new Set(state.toasts.map((t) => t.id));
  for (const [id, clock] of clocks) {
    if (!live.has(id)) {
      clearTimeout(clock.timer);
      clocks.delete(id);
    }
  }
  const shown = new Set(shownToasts(state.toasts).shown.map((t) => t.id));
  for (const toast of state.toasts) {
    if (toast.type === 'error') continue;
    let clock = clocks.get(toast.id);
    if (!clock) {
      clock = { left: toast.duration ?? defaultToastDuration, startedAt: 0 };
      clocks.set(toast.id, clock);
    }
    const run = shown.has(toast.id) && !state.held;
    if (run && clock.timer === undefined) {
      clock.startedAt = Date.now();
      clock.timer = setTimeout(() => useToastStore.getState().remove(toast.id), clock.left);
    } else if (!run && clock.timer !== undefined) {
      clearTimeout(clock.timer);
      clock.timer = undefined;
      clock.left = Math.max(0, clock.left - (Date.now() - clock.startedAt));
    }
  }
}

useToastStore.subscribe(followClocks);
