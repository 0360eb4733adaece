import { useEffect, useRef, useState } from 'react';
import { TriangleAlert } from 'lucide-react';
import { Button } from '../../components/ui/Button';
import { Modal } from '../../components/ui/Modal';
import { failureText } from '../../lib/failureText';
import { useToastStore } from '../../stores/toastStore';

/**
 * "Cancel transfer?" naming the file and the other person. While `waiting` (an upload that has no
 * transfer ID yet) "Yes, cancel" is disabled and a line says why.
 */
export function CancelQuestion({
  open,
  onClose,
  fallbackFocus,
  fileName,
  outbound,
  peer,
  waiting = false,
  busy,
  onConfirm,
}: {
  open: boolean;
  onClose: () => void;
  fallbackFocus: () => HTMLElement | null | undefined;
  fileName: string | undefined;
  outbound: boolean;
  peer: string;
  waiting?: boolean;
  busy: boolean;
  onConfirm: () => void;
}) {
  return (
    <Modal open={open} onClose={onClose} title="Cancel transfer" fallbackFocus={fallbackFocus}>
      <div className="flex items-start gap-3">
        <TriangleAlert size={20} className="shrink-0 text-red-600" aria-hidden />
        <div className="flex flex-col gap-2 text-sm text-gray-600">
          <p data-testid="cancel-question">
            Cancel {outbound ? 'sending' : 'receiving'}{' '}
            <strong className="font-medium text-gray-900">{fileName ?? 'this file'}</strong> {outbound ? 'to' : 'from'}{' '}
            {peer || 'someone'}? This cannot be undone.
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
          onClick={onConfirm}
        >
          Yes, cancel
        </Button>
      </div>
    </Modal>
  );
}

/**
 * What a cancel dialog does around its question, whatever store its transfer comes from:
 * - `shown` is the transfer as last seen, so the question still names it once it is gone;
 * - when the transfer ends while the question is open (not by this dialog's own cancel), the
 *   dialog closes itself, and a file that got through (`finishedName` names it) is reported as
 *   finished, so nothing already announced as sent is taken back;
 * - `confirm(cancel)` runs the cancel, keeps the dialog open with an error toast when it fails,
 *   and closes it when it succeeds.
 */
export function useCancelQuestion<T>({
  target,
  entry,
  ended,
  finishedName,
  onClose,
}: {
  target: string | null;
  entry: T | undefined;
  ended: boolean;
  finishedName: (lastSeen: T | undefined, now: T | undefined) => string | undefined;
  onClose: () => void;
}) {
  const [busy, setBusy] = useState(false);
  const lastSeen = useRef<T | undefined>(undefined);
  const cancelling = useRef(false);
  const nameOfFinished = useRef(finishedName);
  nameOfFinished.current = finishedName;
  if (entry) lastSeen.current = entry;

  useEffect(() => {
    if (!ended || cancelling.current) return;
    const finished = nameOfFinished.current(lastSeen.current, entry);
    onClose();
    if (finished) {
      useToastStore.getState().add({ type: 'info', message: `${finished} finished before it could be cancelled` });
    }
  }, [ended, entry, onClose]);

  useEffect(() => {
    if (target === null) {
      lastSeen.current = undefined;
      cancelling.current = false;
      setBusy(false);
    }
  }, [target]);

  const confirm = async (cancel: () => Promise<unknown>) => {
    cancelling.current = true;
    setBusy(true);
    try {
      await cancel();
    } catch (err) {
      cancelling.current = false;
      setBusy(false);
      useToastStore.getState().add({ type: 'error', message: `Could not cancel: ${failureText(err)}` });
      return; // the dialog stays open
    }
    onClose();
  };

  return { busy, confirm, shown: entry ?? lastSeen.current };
}
