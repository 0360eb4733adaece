import { useEffect, useRef, useState } from 'react';
import { TriangleAlert } from 'lucide-react';
import { CancelTransfer } from '../../bridge/operations';
import type { TransferEntry } from '../../bridge/records';
import { Button } from '../../components/ui/Button';
import { Modal } from '../../components/ui/Modal';
import { failureText } from '../../lib/failureText';
import { personName, useNameStore } from '../../stores/nameStore';
import { useToastStore } from '../../stores/toastStore';
import { useTransferLedgerStore } from '../../stores/transferLedgerStore';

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
  const [busy, setBusy] = useState(false);
  const lastSeen = useRef<TransferEntry | undefined>(undefined);
  const cancelling = useRef(false);
  if (entry) lastSeen.current = entry;

  const ended = target !== null && !stillRunning(entry);
  useEffect(() => {
    if (!ended || cancelling.current) return;
    onClose();
    if (entry && ['sent', 'ready', 'done'].includes(entry.state)) {
      useToastStore.getState().add({ type: 'info', message: `${entry.name} finished before it could be cancelled` });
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
    if (!entry) return;
    cancelling.current = true;
    setBusy(true);
    try {
      await CancelTransfer(entry.id);
    } catch (err) {
      cancelling.current = false;
      setBusy(false);
      useToastStore.getState().add({ type: 'error', message: `Could not cancel: ${failureText(err)}` });
      return;
    }
    onClose();
  };

  const shown = entry ?? lastSeen.current;
  const outbound = shown?.direction !== 'receive';
  const peer = shown ? shown.peer_name || personName(names, shown.peer_id) : '';
  return (
    <Modal open={target !== null} onClose={onClose} title="Cancel transfer" fallbackFocus={fallbackFocus}>
      <div className="flex items-start gap-3">
        <TriangleAlert size={20} className="shrink-0 text-red-600" aria-hidden />
        <p data-testid="cancel-question" className="text-sm text-gray-600">
          Cancel {outbound ? 'sending' : 'receiving'}{' '}
          <strong className="font-medium text-gray-900">{shown?.name ?? 'this file'}</strong>{' '}
          {outbound ? 'to' : 'from'} {peer || 'someone'}? This cannot be undone.
        </p>
      </div>
      <div className="mt-6 flex justify-end gap-3">
        <Button variant="outline" onClick={onClose}>
          Keep going
        </Button>
        <Button variant="destructive" disabled={busy} onClick={() => void confirm()}>
          Yes, cancel
        </Button>
      </div>
    </Modal>
  );
}
