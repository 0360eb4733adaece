import { create } from 'zustand';
import * as bridge from '../bridge/operations';
import type { Contact } from '../bridge/records';
import { failureText } from '../lib/failureText';

export interface ContactsState {
  contacts: Contact[];
  pendingRequests: Contact[];
  loading: boolean;
  error: string | null;

  fetchContacts(): Promise<void>;
  /** Fails with the failure text, so that the caller can show it. */
  sendRequest(userId: string): Promise<void>;
  acceptRequest(userId: string): Promise<void>;
  /** Declines a pending request: the relation is removed, as `RemoveContact` does for contacts. */
  declineRequest(userId: string): Promise<void>;
  removeContact(userId: string): Promise<void>;
}

export const useContactsStore = create<ContactsState>()((set) => ({
  contacts: [],
  pendingRequests: [],
  loading: false,
  error: null,

  async fetchContacts() {
    set({ loading: true });
    try {
      const [contacts, pendingRequests] = await Promise.all([
        bridge.GetContacts(),
        bridge.GetPendingContacts(),
      ]);
      set({ contacts, pendingRequests, loading: false });
    } catch (err) {
      set({ error: failureText(err), loading: false });
    }
  },

  async sendRequest(userId) {
    try {
      await bridge.SendContactRequest(userId);
    } catch (err) {
      const text = failureText(err);
      set({ error: text });
      throw text;
    }
  },

  async acceptRequest(userId) {
    try {
      await bridge.AcceptContactRequest(userId);
    } catch (err) {
      set({ error: failureText(err) });
      return;
    }
    set((s) => ({ pendingRequests: s.pendingRequests.filter((c) => c.user_id !== userId) }));
  },

  async declineRequest(userId) {
    try {
      await bridge.RemoveContact(userId);
    } catch (err) {
      set({ error: failureText(err) });
      return;
    }
    set((s) => ({ pendingRequests: s.pendingRequests.filter((c) => c.user_id !== userId) }));
  },

  async removeContact(userId) {
    try {
      await bridge.RemoveContact(userId);
    } catch (err) {
      set({ error: failureText(err) });
      return;
    }
    set((s) => ({ contacts: s.contacts.filter((c) => c.user_id !== userId) }));
  },
}));
