import { TransferCard } from '../../components/transfer/TransferCard';
import { isCancellable } from '../../components/transfer/transferStatus';
import { useMeasuredRate } from '../../lib/useMeasuredRate';
import { usePersonName } from '../../stores/nameStore';
import type { ActiveTransfer } from '../../stores/transferTypes';

/** A store entry as a card, with the speed measured from its progress. */
export function ActiveTransferCard({
  entry,
  onCancel,
  onRetry,
  onDismiss,
}: {
  entry: ActiveTransfer;
  onCancel: (entry: ActiveTransfer) => void;
  onRetry: (entry: ActiveTransfer) => void;
  onDismiss: (entry: ActiveTransfer) => void;
}) {
  const { transfer, progress, direction } = entry;
  const bytesSent = Math.round((transfer.file_size * progress) / 100);
  const running = isCancellable(transfer.status) && progress < 100;
  const rate = useMeasuredRate(bytesSent, transfer.file_size, running);
  const peerName = usePersonName(direction === 'outbound' ? transfer.recipient_id : transfer.sender_id);
  return (
    <TransferCard
      filename={transfer.filename}
      fileSize={transfer.file_size}
      bytesSent={bytesSent}
      progress={progress}
      direction={direction}
      status={transfer.status}
      speedBps={rate.speedBps}
      secondsLeft={rate.secondsLeft}
      peerName={peerName || undefined}
      error={entry.error}
      onCancel={() => onCancel(entry)}
      onRetry={entry.retry ? () => onRetry(entry) : undefined}
      onDismiss={() => onDismiss(entry)}
    />
  );
}
