import { create } from 'zustand';
import * as bridge from '../bridge/operations';
import type { Notification } from '../bridge/records';
import { reloadSequence } from './accountEpoch';

/** The fetch asks for the newest notifications only. */
export const notificationPageSize = 50;

export interface NotificationState {
  items: Notification[];
  unread: number;
  total: number;
  loading: boolean;
  popupOpen: boolean;

  /** Silent on failure: the lists keep their last contents. */
  fetch(): Promise<void>;
  /** Fails, changing nothing, when the call fails. */
  markRead(id: string): Promise<void>;
  markAllRead(): Promise<void>;
  togglePopup(): void;
  closePopup(): void;
  /** Back to the initial state: an account change. */
  reset(): void;
}

const reloads = reloadSequence();
const initial = { items: [] as Notification[], unread: 0, total: 0, loading: false, popupOpen: false };

export const useNotificationStore = create<NotificationState>()((set) => ({
  ...initial,

  reset() {
    set({ ...initial });
  },

  async fetch() {
    // Only the newest reload's answer is kept; an older one that arrives later is dropped.
    const seq = reloads.begin();
    set({ loading: true });
    try {
      const result = await bridge.GetNotifications(1, notificationPageSize);
      if (!reloads.isNewest(seq)) return;
      set({
        items: result.notifications,
        unread: result.unread,
        total: result.total,
        loading: false,
      });
    } catch {
      if (reloads.isNewest(seq)) set({ loading: false });
    }
  },

  async markRead(id) {
    await bridge.MarkNotificationRead(id);
    set((s) => ({
      items: s.items.map((n) => (n.id === id ? { ...n, read: true } : n)),
      unread: Math.max(0, s.unread - 1),
    }));
  },

  async markAllRead() {
    await bridge.MarkAllNotificationsRead();
    set((s) => ({ items: s.items.map((n) => ({ ...n, read: true })), unread: 0 }));
  },

  togglePopup() {
    set((s) => ({ popupOpen: !s.popupOpen }));
  },

  closePopup() {
    set({ popupOpen: false });
  },
}));
