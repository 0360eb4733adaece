import type { TransferEntry } from '../../bridge/records';
import { FolderCard } from '../../components/transfer/FolderCard';
import { TransferCard } from '../../components/transfer/TransferCard';
import { useLedgerRate } from '../../lib/useLedgerRate';
import { personName, useNameStore } from '../../stores/nameStore';
import { isEnded } from '../../stores/transferLedgerStore';
import { cardStatus, folderGroupOf } from './ledgerView';

/** The other person of an entry as the cards name them. */
export function usePeerName(entry: TransferEntry): string {
  const names = useNameStore((s) => s.names);
  return entry.peer_name || personName(names, entry.peer_id);
}

export interface LedgerCardActions {
  onCancel(entry: TransferEntry): void;
  onRetry(entry: TransferEntry): void;
  onDismiss(entry: TransferEntry): void;
  onRetryFile(folder: TransferEntry, path: string): void;
  onCancelFolder(folder: TransferEntry): void;
}

/** A single file of the ledger on the send screen: an own send, or a peer's upload coming in. */
export function LedgerFileCard({ entry, actions }: { entry: TransferEntry; actions: LedgerCardActions }) {
  const inbound = entry.direction === 'receive';
  const running = entry.state === 'uploading' || entry.state === 'peer-uploading';
  const rate = useLedgerRate(entry.speed, entry.done, entry.size, running);
  const peerName = usePeerName(entry);
  const failed = entry.state === 'failed';
  return (
    <TransferCard
      cardId={entry.id}
      filename={entry.name}
      fileSize={entry.size}
      bytesSent={entry.done}
      progress={entry.size > 0 ? (entry.done / entry.size) * 100 : 0}
      direction={inbound ? 'inbound' : 'outbound'}
      status={cardStatus(entry)}
      speedBps={rate.speedBps}
      secondsLeft={rate.secondsLeft}
      peerName={peerName || undefined}
      error={entry.error || undefined}
      onCancel={running || entry.state === 'interrupted' ? () => actions.onCancel(entry) : undefined}
      onRetry={failed && !inbound && entry.path ? () => actions.onRetry(entry) : undefined}
      onDismiss={failed ? () => actions.onDismiss(entry) : undefined}
    />
  );
}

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
