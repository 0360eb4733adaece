import { useCallback, useEffect, useRef, useState } from 'react';
import { ArrowLeft } from 'lucide-react';
import { subscribeEvent } from '../bridge/runtime';
import { DropZone } from '../components/transfer/DropZone';
import { FolderCard } from '../components/transfer/FolderCard';
import { StagedPathsPanel } from '../components/transfer/StagedPathsPanel';
import { StatusAnnouncer } from '../components/transfer/StatusAnnouncer';
import { Button } from '../components/ui/Button';
import { Spinner } from '../components/ui/Spinner';
import { classNames } from '../lib/classNames';
import { successorLater } from '../lib/focus';
import { screenFadeInClass } from '../lib/motion';
import { personName, useNameStore } from '../stores/nameStore';
import { useNavigationStore } from '../stores/navigationStore';
import { useTransferStore } from '../stores/transferStore';
import { ActiveTransferCard } from './transfer/ActiveTransferCard';
import { CancelDialog, cardKey } from './transfer/CancelDialog';
import { RecipientHeader } from './transfer/RecipientHeader';
import { cancelFolder, retrySend, sendPaths } from './transfer/sendRoutine';

const cardSelector = '[data-testid="transfer-card"], [data-testid="folder-card"]';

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

  // Where the focus goes when a card it was on goes away: the next card, else the one before,
  // else the screen's heading.
  const list = useRef<HTMLDivElement>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  const successor = useRef<() => HTMLElement | null | undefined>(() => heading.current);
  const rememberSuccessor = () => {
    const card = document.activeElement?.closest(cardSelector) ?? null;
    successor.current = successorLater(card, list.current, cardSelector, () => heading.current);
  };
  const closeCancel = useCallback(() => setCancelTarget(null), []);

  const outboundFolders = folders.filter((g) => g.direction === 'outbound');
  // A placeholder keeps its key (the path) once it joins its transfer ID, so its measured speed
  // survives the join; the same path dropped twice gets a second, distinct key.
  const seen = new Map<string, number>();
  const cardKeys = active.map((entry) => {
    const base = cardKey(entry);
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
        <h1 ref={heading} tabIndex={-1} className="text-2xl font-bold text-gray-900">
          Send File
        </h1>
      </div>

      <StagedPathsPanel
        recipientId={recipientId}
        onSend={(paths, to) => void sendPaths(paths, to, { setSendingFolder })}
      />
      {!recipientId ? (
        <p className="text-center text-gray-500">No recipient selected. Choose a contact first.</p>
      ) : (
        <>
          <RecipientHeader recipientId={recipientId} />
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
          <div ref={list} className="flex flex-col gap-3">
            {outboundFolders.map((g) => (
              <FolderCard
                key={g.folderId}
                folder={g}
                onCancel={(folderId) => {
                  rememberSuccessor();
                  cancelFolder(folderId);
                  requestAnimationFrame(() => successor.current()?.focus());
                }}
                peerName={personName(names, g.peerId) || undefined}
              />
            ))}
            {active.map((entry, i) => (
              <ActiveTransferCard
                key={cardKeys[i]}
                entry={entry}
                onCancel={(e) => {
                  rememberSuccessor();
                  setCancelTarget(cardKey(e));
                }}
                onRetry={(e) => retrySend(e.sourcePath ?? e.transfer.id, { setSendingFolder })}
                onDismiss={(e) => useTransferStore.getState().removeActive(e.sourcePath ?? e.transfer.id)}
              />
            ))}
          </div>
        </>
      )}

      <StatusAnnouncer />
      <CancelDialog target={cancelTarget} onClose={closeCancel} fallbackFocus={() => successor.current()} />
    </section>
  );
}
