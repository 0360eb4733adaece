import type { TransferEntry } from '../../bridge/records';
import { IncomingFileCard } from '../../components/transfer/IncomingFileCard';
import { pauseEntry, resumeEntry } from './ledgerActions';
import { downloadOf, transferOf } from './ledgerView';
import { usePeerName } from './usePeerName';

/** A received file of the ledger on the incoming screen. */
export function LedgerIncomingFile({
  entry,
  busy,
  onAccept,
  onDecline,
  onDismiss,
}: {
  entry: TransferEntry;
  busy: boolean;
  onAccept(): void;
  onDecline(): void;
  onDismiss(): void;
}) {
  const senderName = usePeerName(entry);
  return (
    <IncomingFileCard
      transfer={transferOf(entry)}
      senderName={senderName}
      download={downloadOf(entry)}
      speedBps={entry.speed}
      busy={busy}
      onAccept={onAccept}
      onDecline={onDecline}
      onSave={onAccept}
      onPause={() => pauseEntry(entry)}
      onResume={() => void resumeEntry(entry)}
      onDismiss={onDismiss}
    />
  );
}
