import type { TransferEntry } from '../../bridge/records';
import { personName, useNameStore } from '../../stores/nameStore';

/** The other person of a ledger entry as the cards name them: the ledger's name, else the page's. */
export function usePeerName(entry: TransferEntry): string {
  const names = useNameStore((s) => s.names);
  return entry.peer_name || personName(names, entry.peer_id);
}
