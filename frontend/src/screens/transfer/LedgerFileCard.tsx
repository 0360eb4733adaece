import type { TransferEntry } from '../../bridge/records';
import { TransferCard } from '../../components/transfer/TransferCard';
import { useLedgerRate } from '../../lib/useLedgerRate';
import type { LedgerCardActions } from './ledgerCardActions';
import { cardStatus } from './ledgerView';
import { usePeerName } from './usePeerName';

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
