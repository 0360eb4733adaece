import { useEffect } from 'react';
import { subscribeEvents } from '../../bridge/runtime';
import { useTransferLedgerStore } from '../../stores/transferLedgerStore';

/**
 * Keeps the page's mirror of the transfer ledger while the signed-in frame is mounted: listens
 * for its events first, then asks for the snapshot, so nothing that changes in between is lost.
 * Shows nothing.
 */
export function LedgerSync() {
  useEffect(() => {
    const ledger = useTransferLedgerStore.getState;
    const end = subscribeEvents({
      'transfer-updated': (entry) => {
        if (entry && typeof entry === 'object' && typeof entry.id === 'string') ledger().applyUpdate(entry);
      },
      'transfer-removed': (p) => {
        if (p && typeof p.id === 'string') ledger().applyRemoval(p.id);
      },
    });
    void ledger().loadSnapshot();
    return end;
  }, []);
  return null;
}
