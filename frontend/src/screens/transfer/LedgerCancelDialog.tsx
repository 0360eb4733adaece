import { CancelTransfer } from '../../bridge/operations';
import type { TransferEntry } from '../../bridge/records';
import { personName, useNameStore } from '../../stores/nameStore';
import { useTransferLedgerStore } from '../../stores/transferLedgerStore';
import { CancelQuestion, useCancelQuestion } from './CancelQuestion';

const stillRunning = (e: TransferEntry | undefined) =>
  e !== undefined && ['uploading', 'peer-uploading', 'interrupted'].includes(e.state);

/**
 * "Cancel transfer?" for the ledger entry `target`, naming the file and the other person; it
 * cancels by the entry's ID. If the entry ends while the question is open, the dialog closes
 * itself, and a file that got through is reported as finished, so nothing already announced as
 * sent is taken back.
 */
export function LedgerCancelDialog({
  target,
  onClose,
  fallbackFocus,
}: {
  target: string | null;
  onClose: () => void;
  fallbackFocus: () => HTMLElement | null | undefined;
}) {
  const entry = useTransferLedgerStore((s) => (target === null ? undefined : s.entries[target]));
  const names = useNameStore((s) => s.names);
  const { busy, confirm, shown } = useCancelQuestion({
    target,
    entry,
    ended: target !== null && !stillRunning(entry),
    finishedName: (_last, now) => (now && ['sent', 'ready', 'done'].includes(now.state) ? now.name : undefined),
    onClose,
  });
  return (
    <CancelQuestion
      open={target !== null}
      onClose={onClose}
      fallbackFocus={fallbackFocus}
      fileName={shown?.name}
      outbound={shown?.direction !== 'receive'}
      peer={shown ? shown.peer_name || personName(names, shown.peer_id) : ''}
      busy={busy}
      onConfirm={() => entry && void confirm(() => CancelTransfer(entry.id))}
    />
  );
}
