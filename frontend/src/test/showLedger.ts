// Puts `entries` in the ledger store as a loaded snapshot, newest first in the order given.
import type { TransferEntry } from '../bridge/records';
import { useTransferLedgerStore } from '../stores/transferLedgerStore';

export function showLedger(entries: TransferEntry[]) {
  useTransferLedgerStore.setState({
    status: 'loaded',
    order: entries.map((e) => e.id),
    entries: Object.fromEntries(entries.map((e) => [e.id, e])),
  });
}
