import { create } from 'zustand';

/**
 * The names of the people the page has met (contacts, search results, senders named by events),
 * by user ID, so that transfer cards and history rows can name the other person. It knows only
 * what the page was told; `personName` falls back to a shortened ID for anyone else.
 */
export interface NameState {
  names: Record<string, string>;
  /** Remembers the given names; entries without an ID or a name are skipped. */
  note(people: { id: string; name: string }[]): void;
  reset(): void;
}

export const useNameStore = create<NameState>()((set) => ({
  names: {},

  note(people) {
    set((s) => {
      const fresh = people.filter((p) => p.id && p.name && s.names[p.id] !== p.name);
      if (fresh.length === 0) return s;
      const names = { ...s.names };
      for (const p of fresh) names[p.id] = p.name;
      return { names };
    });
  },

  reset() {
    set({ names: {} });
  },
}));

/** Plain form of `note`, for code outside components. */
export function noteNames(people: { id: string; name: string }[]): void {
  useNameStore.getState().note(people);
}

/** How much of an unknown user's ID is shown. */
const shownIdLength = 8;

/** The ID shortened for showing: its first characters and an ellipsis. */
export function shortId(id: string): string {
  return id.length > shownIdLength ? `${id.slice(0, shownIdLength)}…` : id;
}

/** The person's name as the page knows it, else the shortened ID; "" for no ID at all. */
export function personName(names: Record<string, string>, id: string | undefined): string {
  if (!id) return '';
  return names[id] ?? shortId(id);
}

/**
 * The other person of a transfer this user was part of: `sent` when this user sent it, and the
 * name of its recipient then, else of its sender ("" when the record names nobody).
 */
export function otherParty(
  names: Record<string, string>,
  ownId: string | undefined,
  transfer: { sender_id?: string; recipient_id?: string },
): { sent: boolean; name: string } {
  const sent = ownId !== undefined && ownId !== '' && transfer.sender_id === ownId;
  return { sent, name: personName(names, sent ? transfer.recipient_id : transfer.sender_id) };
}

/** The name of the person with that ID, kept up to date in a component. */
export function usePersonName(id: string | undefined): string {
  return useNameStore((s) => personName(s.names, id));
}
