import { create } from 'zustand';
import * as bridge from '../bridge/operations';
import type { Contact } from '../bridge/records';
import { failureText } from '../lib/failureText';
import { reloadSequence } from './accountEpoch';
import { noteNames } from './nameStore';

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
  /** Back to the initial state: an account change. */
  reset(): void;
}

const reloads = reloadSequence();

const initial = { contacts: [] as Contact[], pendingRequests: [] as Contact[], loading: false, error: null };

export const useContactsStore = create<ContactsState>()((set) => ({
  ...initial,

  reset() {
    set({ ...initial });
  },

  async fetchContacts() {
    // Only the newest reload's answer is kept; an older one that arrives later is dropped.
    const seq = reloads.begin();
    set({ loading: true });
    try {
      const [contacts, pendingRequests] = await Promise.all([
        bridge.GetContacts(),
        bridge.GetPendingContacts(),
      ]);
      if (!reloads.isNewest(seq)) return;
      noteNames([...contacts, ...pendingRequests].map((c) => ({ id: c.user_id, name: c.username, online: c.online })));
      set({ contacts, pendingRequests, loading: false });
    } catch (err) {
      if (reloads.isNewest(seq)) set({ error: failureText(err), loading: false });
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
