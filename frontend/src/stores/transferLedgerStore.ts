import { create } from 'zustand';
import * as bridge from '../bridge/operations';
import type { TransferEntry, TransferEntryState } from '../bridge/records';
import { failureText } from '../lib/failureText';
import { currentEpoch } from './accountEpoch';

/**
 * The page's mirror of the process's transfer ledger: every transfer of the signed-in user by ID,
 * newest first. Filled once by a snapshot (`ListTransfers`) when a session begins, then kept by
 * the "transfer-updated" and "transfer-removed" events. Cards on the send and incoming screens
 * are drawn from it; nothing here is reconstructed from other events.
 */
export interface TransferLedgerState {
  /** Entries by ID. */
  entries: Record<string, TransferEntry>;
  /** IDs, newest first. */
  order: string[];
  /** "idle" before the first snapshot; "loaded" once one arrived; "unavailable" when refused. */
  status: 'idle' | 'loading' | 'loaded' | 'unavailable';
  /** Why the ledger is unavailable, when it is. */
  reason: string;
  /** Entries the user sent away from the screens ("Cancel All"): kept, but not shown. */
  hidden: Record<string, true>;

  /**
   * Asks for the ledger. Entries already known from events are newer than the answer and stay as
   * they are; entries removed while the answer was on its way stay removed.
   */
  loadSnapshot(): Promise<void>;
  /** A "transfer-updated" event: a folder's files are merged into the ones known, by ID. */
  applyUpdate(entry: TransferEntry): void;
  /** A "transfer-removed" event, or a dismissal the process confirmed. */
  applyRemoval(id: string): void;
  hide(id: string): void;
  reset(): void;
}

/** States in which this client moves bytes itself: what a sign-out would stop. */
const ownRunning: ReadonlySet<TransferEntryState> = new Set(['uploading', 'downloading']);

/** States a transfer does not leave by itself: "Dismiss" takes them off. */
const endedStates: ReadonlySet<TransferEntryState> = new Set(['sent', 'done', 'failed', 'cancelled', 'declined']);

export function isOwnRunning(entry: TransferEntry): boolean {
  return ownRunning.has(entry.state);
}

export function isEnded(entry: TransferEntry): boolean {
  return endedStates.has(entry.state);
}

/** An update's files laid over the files known: changed ones replaced, new ones added at the end. */
export function mergeFiles(known: TransferEntry[], changed: TransferEntry[]): TransferEntry[] {
  if (changed.length === 0) return known;
  const byId = new Map(changed.map((f) => [f.id, f]));
  const merged = known.map((f) => {
    const next = byId.get(f.id);
    if (!next) return f;
    byId.delete(f.id);
    return next;
  });
  return byId.size === 0 ? merged : [...merged, ...byId.values()];
}

function withFiles(entry: TransferEntry): TransferEntry {
  return Array.isArray(entry.files) ? entry : { ...entry, files: [] };
}

// IDs removed while a snapshot was on its way: its answer must not bring them back.
let removedDuringLoad = new Set<string>();
let loadSeq = 0;

const initial = {
  entries: {} as Record<string, TransferEntry>,
  order: [] as string[],
  status: 'idle' as TransferLedgerState['status'],
  reason: '',
  hidden: {} as Record<string, true>,
};

export const useTransferLedgerStore = create<TransferLedgerState>()((set, get) => ({
  ...initial,

  async loadSnapshot() {
    const seq = ++loadSeq;
    const epoch = currentEpoch();
    removedDuringLoad = new Set();
    if (get().status !== 'loaded') set({ status: 'loading' });
    let listed: TransferEntry[];
    try {
      listed = await bridge.ListTransfers();
    } catch (err) {
      if (seq !== loadSeq || epoch !== currentEpoch()) return;
      // Without a ledger (a process that has none, or not signed in there) the screens show
      // what the page's own events tell; nothing else depends on it.
      if (get().status !== 'loaded') set({ status: 'unavailable', reason: failureText(err) });
      return;
    }
    if (seq !== loadSeq || epoch !== currentEpoch()) return;
    const removed = removedDuringLoad;
    set((s) => {
      const entries = { ...s.entries };
      const fresh: string[] = [];
      for (const e of listed) {
        if (removed.has(e.id)) continue;
        const known = entries[e.id];
        if (known) {
          // A folder seen in events first may have been told only some of its files: the listed
          // ones fill in the rest, the ones from events stay as they are.
          if (known.kind === 'folder') entries[e.id] = { ...known, files: mergeFiles(withFiles(e).files, known.files) };
          continue;
        }
        entries[e.id] = withFiles(e);
        fresh.push(e.id);
      }
      // Entries seen in events first are newer than anything listed; the list is newest first.
      const order = [...s.order, ...fresh.filter((id) => !s.order.includes(id))];
      return { entries, order, status: 'loaded', reason: '' };
    });
  },

  applyUpdate(raw) {
    const update = withFiles(raw);
    removedDuringLoad.delete(update.id);
    set((s) => {
      const known = s.entries[update.id];
      const entry =
        known && update.kind === 'folder' ? { ...update, files: mergeFiles(known.files, update.files) } : update;
      return {
        entries: { ...s.entries, [update.id]: entry },
        order: known ? s.order : [update.id, ...s.order],
      };
    });
  },

  applyRemoval(id) {
    removedDuringLoad.add(id);
    set((s) => {
      if (!s.entries[id]) return s;
      const entries = { ...s.entries };
      delete entries[id];
      return { entries, order: s.order.filter((x) => x !== id) };
    });
  },

  hide(id) {
    set((s) => ({ hidden: { ...s.hidden, [id]: true } }));
  },

  reset() {
    loadSeq += 1;
    removedDuringLoad = new Set();
    set({ ...initial });
  },
}));

/** The entries in the ledger's order, newest first. */
export function ledgerEntries(s: Pick<TransferLedgerState, 'entries' | 'order'>): TransferEntry[] {
  return s.order.map((id) => s.entries[id]).filter((e): e is TransferEntry => e !== undefined);
}

/** How many of this client's own uploads and downloads run now (a folder counts once). */
export function runningCount(s: Pick<TransferLedgerState, 'entries' | 'order'>): number {
  return ledgerEntries(s).filter(isOwnRunning).length;
}

/** The question a sign-out asks while something runs; null when nothing does. */
export function signOutQuestion(running: number): string | null {
  if (running <= 0) return null;
  return running === 1
    ? '1 transfer is running. Sign out anyway?'
    : `${running} transfers are running. Sign out anyway?`;
}
