import { isCancellable } from '../../components/transfer/transferStatus';
import { usePersonName } from '../../stores/nameStore';
import { useTransferStore } from '../../stores/transferStore';
import type { ActiveTransfer } from '../../stores/transferTypes';
import { CancelQuestion, useCancelQuestion } from './CancelQuestion';

/** The card an entry is listed under: the path an own upload started from, else its transfer ID. */
export function cardKey(entry: ActiveTransfer): string {
  return entry.sourcePath ?? entry.transfer.id;
}

/**
 * An own upload is listed under its path until its first progress event names its transfer ID;
 * until then there is nothing the process could cancel.
 */
export function hasTransferId(entry: ActiveTransfer): boolean {
  return entry.sourcePath === undefined || entry.transfer.id !== entry.sourcePath;
}

function findCard(active: ActiveTransfer[], key: string | null) {
  return key === null ? undefined : active.find((a) => cardKey(a) === key);
}

/**
 * "Cancel transfer?" for the card listed under `target`, naming the file and the other person.
 * It cancels by the transfer's ID only: while the upload has no ID yet, "Yes, cancel" is disabled
 * and says why, and it becomes available as soon as the ID is known. If the card ends while the
 * question is open (sent, failed, or cancelled elsewhere), the dialog closes itself, and a file
 * that got through is reported as finished, so nothing already announced as sent is taken back.
 */
export function CancelDialog({
  target,
  onClose,
  fallbackFocus,
}: {
  target: string | null;
  onClose: () => void;
  fallbackFocus: () => HTMLElement | null | undefined;
}) {
  const entry = useTransferStore((s) => findCard(s.active, target));
  const peer = usePersonName(entry?.direction === 'inbound' ? entry.transfer.sender_id : entry?.transfer.recipient_id);
  const { busy, confirm, shown } = useCancelQuestion({
    target,
    entry,
    ended: target !== null && (!entry || !isCancellable(entry.transfer.status)),
    finishedName: (last, now) =>
      last && (last.progress >= 100 || now?.transfer.status === 'completed') ? last.transfer.filename : undefined,
    onClose,
  });
  const waiting = entry !== undefined && !hasTransferId(entry);
  return (
    <CancelQuestion
      open={target !== null}
      onClose={onClose}
      fallbackFocus={fallbackFocus}
      fileName={shown?.transfer.filename}
      outbound={shown?.direction !== 'inbound'}
      peer={peer}
      waiting={waiting}
      busy={busy}
      onConfirm={() =>
        entry && hasTransferId(entry) && void confirm(() => useTransferStore.getState().cancel(entry.transfer.id))
      }
    />
  );
}
