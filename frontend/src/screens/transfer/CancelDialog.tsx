import { useEffect, useRef, useState } from 'react';
import { TriangleAlert } from 'lucide-react';
import { isCancellable } from '../../components/transfer/transferStatus';
import { Button } from '../../components/ui/Button';
import { Modal } from '../../components/ui/Modal';
import { failureText } from '../../lib/failureText';
import { usePersonName } from '../../stores/nameStore';
import { useToastStore } from '../../stores/toastStore';
import { useTransferStore } from '../../stores/transferStore';
import type { ActiveTransfer } from '../../stores/transferTypes';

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
  const [busy, setBusy] = useState(false);
  // The card as last seen, to name it once it is gone; and whether the user's own cancel ends it.
  const lastSeen = useRef<ActiveTransfer | undefined>(undefined);
  const cancelling = useRef(false);
  if (entry) lastSeen.current = entry;

  const ended = target !== null && (!entry || !isCancellable(entry.transfer.status));
  useEffect(() => {
    if (!ended || cancelling.current) return;
    const last = lastSeen.current;
    onClose();
    if (last && (last.progress >= 100 || entry?.transfer.status === 'completed')) {
      useToastStore.getState().add({
        type: 'info',
        message: `${last.transfer.filename} finished before it could be cancelled`,
      });
    }
  }, [ended, entry, onClose]);

  useEffect(() => {
    if (target === null) {
      lastSeen.current = undefined;
      cancelling.current = false;
      setBusy(false);
    }
  }, [target]);

  const confirm = async () => {
    if (!entry || !hasTransferId(entry)) return;
    cancelling.current = true;
    setBusy(true);
    try {
      await useTransferStore.getState().cancel(entry.transfer.id);
    } catch (err) {
      cancelling.current = false;
      setBusy(false);
      useToastStore.getState().add({ type: 'error', message: `Could not cancel: ${failureText(err)}` });
      return; // the dialog stays open
    }
    onClose();
  };

  const shown = entry ?? lastSeen.current;
  const filename = shown?.transfer.filename ?? 'this file';
  const outbound = shown?.direction !== 'inbound';
  const waiting = entry !== undefined && !hasTransferId(entry);
  return (
    <Modal open={target !== null} onClose={onClose} title="Cancel transfer" fallbackFocus={fallbackFocus}>
      <div className="flex items-start gap-3">
        <TriangleAlert size={20} className="shrink-0 text-red-600" aria-hidden />
        <div className="flex flex-col gap-2 text-sm text-gray-600">
          <p data-testid="cancel-question">
            Cancel {outbound ? 'sending' : 'receiving'} <strong className="font-medium text-gray-900">{filename}</strong>{' '}
            {outbound ? 'to' : 'from'} {peer || 'someone'}? This cannot be undone.
          </p>
          {waiting && (
            <p id="cancel-waiting" className="text-gray-500">
              The upload is still starting; it can be cancelled as soon as it has begun.
            </p>
          )}
        </div>
      </div>
      <div className="mt-6 flex justify-end gap-3">
        <Button variant="outline" onClick={onClose}>
          Keep going
        </Button>
        <Button
          variant="destructive"
          disabled={waiting || busy}
          aria-describedby={waiting ? 'cancel-waiting' : undefined}
          onClick={() => void confirm()}
        >
          Yes, cancel
        </Button>
      </div>
    </Modal>
  );
}
