import { create } from 'zustand';

/**
 * The names of the people the page has met in this session (contacts, contact requests, search
 * results, requests announced by events), by user ID, so that transfer cards and history rows
 * can name the other person. The service has no lookup by ID: anyone else is "someone".
 */
export interface PersonSeen {
  id: string;
  name: string;
  /** Whether they were online when the page saw them, when it was told. */
  online?: boolean;
}

export interface NameState {
  names: Record<string, string>;
  /** Who was online when last seen, for those the page was told about. */
  online: Record<string, boolean>;
  /** Remembers the given names; entries without an ID or a name are skipped. */
  note(people: PersonSeen[]): void;
  reset(): void;
}

export const useNameStore = create<NameState>()((set) => ({
  names: {},
  online: {},

  note(people) {
    set((s) => {
      const fresh = people.filter(
        (p) => p.id && p.name && (s.names[p.id] !== p.name || (p.online !== undefined && s.online[p.id] !== p.online)),
      );
      if (fresh.length === 0) return s;
      const names = { ...s.names };
      const online = { ...s.online };
      for (const p of fresh) {
        names[p.id] = p.name;
        if (p.online !== undefined) online[p.id] = p.online;
      }
      return { names, online };
    });
  },

  reset() {
    set({ names: {}, online: {} });
  },
}));

/** Plain form of `note`, for code outside components. */
export function noteNames(people: PersonSeen[]): void {
  useNameStore.getState().note(people);
}

/** What a person the page has no name for is called: never a piece of their ID. */
export const unknownPersonName = 'someone';

/** The person's name as the page knows it, else "someone"; "" for no ID at all. */
export function personName(names: Record<string, string>, id: string | undefined): string {
  if (!id) return '';
  return Object.hasOwn(names, id) ? names[id] : unknownPersonName;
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
