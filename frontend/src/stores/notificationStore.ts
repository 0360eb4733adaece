import { create } from 'zustand';
import * as bridge from '../bridge/operations';
import type { Notification } from '../bridge/records';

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
}

export const useNotificationStore = create<NotificationState>()((set) => ({
  items: [],
  unread: 0,
  total: 0,
  loading: false,
  popupOpen: false,

  async fetch() {
    set({ loading: true });
    try {
      const result = await bridge.GetNotifications(1, notificationPageSize);
      set({
        items: result.notifications,
        unread: result.unread,
        total: result.total,
        loading: false,
      });
    } catch {
      set({ loading: false });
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
