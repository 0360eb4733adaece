import type { TransferEntry } from '../../bridge/records';
import { FolderCard } from '../../components/transfer/FolderCard';
import { isEnded } from '../../stores/transferLedgerStore';
import type { LedgerCardActions } from './ledgerCardActions';
import { folderGroupOf } from './ledgerView';
import { usePeerName } from './usePeerName';

/** A folder of the ledger on the send screen, with Retry on its failed files and Dismiss once ended. */
export function LedgerFolderCard({ entry, actions }: { entry: TransferEntry; actions: LedgerCardActions }) {
  const peerName = usePeerName(entry);
  const group = folderGroupOf(entry);
  const ended = isEnded(entry) || entry.state === 'cancelled';
  return (
    <FolderCard
      folder={group}
      peerName={peerName || undefined}
      speedBps={entry.state === 'uploading' ? entry.speed : 0}
      onCancel={ended ? undefined : () => actions.onCancelFolder(entry)}
      onDismiss={ended ? () => actions.onDismiss(entry) : undefined}
      onRetryFile={(file) => {
        if (file.path) actions.onRetryFile(entry, file.path);
      }}
    />
  );
}
