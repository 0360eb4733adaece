import { useEffect, useState } from 'react';
import { ArrowLeft, TriangleAlert } from 'lucide-react';
import { subscribeEvent } from '../bridge/runtime';
import { DropZone } from '../components/transfer/DropZone';
import { FolderCard } from '../components/transfer/FolderCard';
import { StatusAnnouncer } from '../components/transfer/StatusAnnouncer';
import { Button } from '../components/ui/Button';
import { Modal } from '../components/ui/Modal';
import { Spinner } from '../components/ui/Spinner';
import { classNames } from '../lib/classNames';
import { screenFadeInClass } from '../lib/motion';
import { personName, useNameStore } from '../stores/nameStore';
import { useNavigationStore } from '../stores/navigationStore';
import { useTransferStore } from '../stores/transferStore';
import { ActiveTransferCard } from './transfer/ActiveTransferCard';
import { cancelFolder, retrySend, sendPaths } from './transfer/sendRoutine';

/** Sends files and folders to the recipient chosen on another screen, and shows them going. */
export function TransferScreen() {
  const recipientId = useNavigationStore((s) => s.params.userId);
  const navigate = useNavigationStore((s) => s.navigate);
  const active = useTransferStore((s) => s.active);
  const folders = useTransferStore((s) => s.folders);
  const names = useNameStore((s) => s.names);
  const [cancelTarget, setCancelTarget] = useState<string | null>(null);
  const [sendingFolder, setSendingFolder] = useState(false);

  useEffect(() => subscribeEvent('folder-send-done', () => setSendingFolder(false)), []);

  const confirmCancel = async () => {
    if (!cancelTarget) return;
    // A card opened while still keyed by its path may have learnt its transfer ID since.
    const joined = useTransferStore
      .getState()
      .active.find((a) => a.sourcePath === cancelTarget && a.transfer.id !== cancelTarget);
    try {
      await useTransferStore.getState().cancel(joined?.transfer.id ?? cancelTarget);
    } catch {
      return; // the dialog stays open
    }
    setCancelTarget(null);
  };

  const outboundFolders = folders.filter((g) => g.direction === 'outbound');
  // A placeholder keeps its key (the path) once it joins its transfer ID, so its measured speed
  // survives the join; the same path dropped twice gets a second, distinct key.
  const seen = new Map<string, number>();
  const cardKeys = active.map((entry) => {
    const base = entry.sourcePath ?? entry.transfer.id;
    const n = seen.get(base) ?? 0;
    seen.set(base, n + 1);
    return n === 0 ? base : `${base}#${n}`;
  });
  const nothingShown = active.length === 0 && folders.length === 0 && !sendingFolder;

  return (
    <section className={classNames('mx-auto flex max-w-2xl flex-col gap-6', screenFadeInClass)}>
      <div className="flex items-center gap-3">
        <Button variant="ghost" size="icon" aria-label="Back to contacts" onClick={() => navigate('contacts')}>
          <ArrowLeft size={20} aria-hidden />
        </Button>
        <h1 className="text-2xl font-bold text-gray-900">Send File</h1>
      </div>

      {!recipientId ? (
        <p className="text-center text-gray-500">No recipient selected. Choose a contact first.</p>
      ) : (
        <>
          <DropZone
            disabled={sendingFolder}
            onFiles={(paths) => void sendPaths(paths, recipientId, { setSendingFolder })}
          />
          {sendingFolder && (
            <div className="flex items-center justify-center gap-2 text-accent-dark">
              <Spinner size={20} />
              <span className="text-sm font-medium">Sending folder...</span>
            </div>
          )}
          {nothingShown && (
            <p className="text-center text-sm text-gray-400">Drag and drop files above to start a transfer</p>
          )}
          <div className="flex flex-col gap-3">
            {outboundFolders.map((g) => (
              <FolderCard
                key={g.folderId}
                folder={g}
                onCancel={cancelFolder}
                peerName={personName(names, g.peerId) || undefined}
              />
            ))}
            {active.map((entry, i) => (
              <ActiveTransferCard
                key={cardKeys[i]}
                entry={entry}
                onCancel={setCancelTarget}
                onRetry={(e) => retrySend(e.sourcePath ?? e.transfer.id, { setSendingFolder })}
                onDismiss={(e) => useTransferStore.getState().removeActive(e.sourcePath ?? e.transfer.id)}
              />
            ))}
          </div>
        </>
      )}

      <StatusAnnouncer />
      <Modal open={cancelTarget !== null} onClose={() => setCancelTarget(null)} title="Cancel transfer">
        <div className="flex items-start gap-3">
          <TriangleAlert size={20} className="shrink-0 text-red-500" aria-hidden />
          <p className="text-sm text-gray-600">
            Are you sure you want to cancel this transfer? This action cannot be undone.
          </p>
        </div>
        <div className="mt-6 flex justify-end gap-3">
          <Button variant="outline" onClick={() => setCancelTarget(null)}>
            Keep going
          </Button>
          <Button variant="destructive" onClick={() => void confirmCancel()}>
            Yes, cancel
          </Button>
        </div>
      </Modal>
    </section>
  );
}
