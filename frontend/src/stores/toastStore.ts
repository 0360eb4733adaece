import { create } from 'zustand';

export type ToastType = 'success' | 'error' | 'info' | 'warning';

export interface Toast {
  id: string;
  message: string;
  type: ToastType;
  /** Time on screen in milliseconds. */
  duration?: number;
}

export const defaultToastDuration = 4000;

export interface ToastState {
  toasts: Toast[];
  add(toast: Omit<Toast, 'id'>): void;
  remove(id: string): void;
}

// Belongs to the page, not to the store's state: ids stay unique for the page's whole life.
let toastCounter = 0;

export const useToastStore = create<ToastState>()((set, get) => ({
  toasts: [],

  add(toast) {
    toastCounter += 1;
    const id = `toast-${toastCounter}`;
    set((s) => ({ toasts: [...s.toasts, { ...toast, id }] }));
    setTimeout(() => get().remove(id), toast.duration ?? defaultToastDuration);
  },

  remove(id) {
    set((s) =>
      s.toasts.some((t) => t.id === id) ? { toasts: s.toasts.filter((t) => t.id !== id) } : s,
    );
  },
}));
