import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ArrowLeft } from 'lucide-react';
import { subscribeEvent } from '../bridge/runtime';
import { DropZone } from '../components/transfer/DropZone';
import { FolderCard } from '../components/transfer/FolderCard';
import { StagedPathsPanel } from '../components/transfer/StagedPathsPanel';
import { StatusAnnouncer } from '../components/transfer/StatusAnnouncer';
import { Button } from '../components/ui/Button';
import { Spinner } from '../components/ui/Spinner';
import { WindowedList } from '../components/ui/WindowedList';
import { classNames } from '../lib/classNames';
import { successorLater } from '../lib/focus';
import { screenFadeInClass } from '../lib/motion';
import { windowThreshold } from '../lib/windowing';
import type { TransferEntry } from '../bridge/records';
import { personName, useNameStore } from '../stores/nameStore';
import { useNavigationStore } from '../stores/navigationStore';
import { ledgerEntries, useTransferLedgerStore } from '../stores/transferLedgerStore';
import { useTransferStore } from '../stores/transferStore';
import type { ActiveTransfer } from '../stores/transferTypes';
import { ActiveTransferCard } from './transfer/ActiveTransferCard';
import { CancelDialog, cardKey } from './transfer/CancelDialog';
import { RecipientHeader } from './transfer/RecipientHeader';
import { LedgerCancelDialog } from './transfer/LedgerCancelDialog';
import type { LedgerCardActions } from './transfer/ledgerCardActions';
import { LedgerFileCard } from './transfer/LedgerFileCard';
import { LedgerFolderCard } from './transfer/LedgerFolderCard';
import { cancelFolderSend, dismissEntry, retryEntry, retryFolderFile } from './transfer/ledgerActions';
import { onSendScreen } from './transfer/ledgerView';
import { cancelFolder, retrySend, sendPaths } from './transfer/sendRoutine';

const cardSelector = '[data-testid="transfer-card"], [data-testid="folder-card"]';

/** Calls `found` with the first element `find` names within about two seconds, else `otherwise`. */
function focusWhenShown(find: () => HTMLElement | null | undefined, otherwise: () => HTMLElement | null | undefined) {
  const until = performance.now() + 2000;
  const look = () => {
    const el = find();
    if (el) el.focus();
    else if (performance.now() < until) requestAnimationFrame(look);
    else otherwise()?.focus();
  };
  requestAnimationFrame(look);
}

/** Sends files and folders to the recipient chosen on another screen, and shows them going. */
export function TransferScreen() {
  const recipientId = useNavigationStore((s) => s.params.userId);
  const navigate = useNavigationStore((s) => s.navigate);
  const active = useTransferStore((s) => s.active);
  const folders = useTransferStore((s) => s.folders);
  const names = useNameStore((s) => s.names);
  const [cancelTarget, setCancelTarget] = useState<string | null>(null);
  const [ledgerCancelTarget, setLedgerCancelTarget] = useState<string | null>(null);
  // Once the process's ledger answered, the cards come from it; before (or without one) the page
  // shows what its own events told it.
  const ledgerLive = useTransferLedgerStore((s) => s.status === 'loaded');
  const ledgerOrder = useTransferLedgerStore((s) => s.order);
  const ledgerById = useTransferLedgerStore((s) => s.entries);
  const hidden = useTransferLedgerStore((s) => s.hidden);
  const shownEntries = useMemo(
    () =>
      ledgerLive
        ? ledgerEntries({ order: ledgerOrder, entries: ledgerById }).filter((e) => onSendScreen(e) && !hidden[e.id])
        : [],
    [ledgerLive, ledgerOrder, ledgerById, hidden],
  );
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
  const closeLedgerCancel = useCallback(() => setLedgerCancelTarget(null), []);
  const focusSuccessorSoon = () => requestAnimationFrame(() => successor.current()?.focus());

  const ledgerActions: LedgerCardActions = {
    onCancel(entry) {
      rememberSuccessor();
      setLedgerCancelTarget(entry.id);
    },
    onCancelFolder(folder) {
      rememberSuccessor();
      cancelFolderSend(folder);
      focusSuccessorSoon();
    },
    onDismiss(entry) {
      rememberSuccessor();
      void dismissEntry(entry).then(focusSuccessorSoon);
    },
    onRetry(entry) {
      rememberSuccessor();
      const known = new Set(Object.keys(useTransferLedgerStore.getState().entries));
      void retryEntry(entry, { setSendingFolder });
      // The focus goes to the file's new card once the process lists it.
      focusWhenShown(
        () => {
          const again = ledgerEntries(useTransferLedgerStore.getState()).find(
            (e) => !known.has(e.id) && e.direction === 'send' && e.path === entry.path,
          );
          return again ? list.current?.querySelector<HTMLElement>(`[data-id="${CSS.escape(again.id)}"]`) : null;
        },
        () => successor.current(),
      );
    },
    onRetryFile(folder, path) {
      retryFolderFile(folder, path, { setSendingFolder });
    },
  };

  // With the ledger, the page's own cards stay only for sends that never reached the process.
  const listedPaths = new Set(shownEntries.filter((e) => e.direction === 'send').map((e) => e.path));
  const ownCard = (a: ActiveTransfer) =>
    !ledgerLive ||
    (a.direction === 'outbound' &&
      a.transfer.status === 'failed' &&
      !listedPaths.has(a.sourcePath ?? '') &&
      !ledgerById[a.transfer.id]);
  const activeShown = active.filter(ownCard);
  const outboundFolders = ledgerLive ? [] : folders.filter((g) => g.direction === 'outbound');
  // A placeholder keeps its key (the path) once it joins its transfer ID, so its measured speed
  // survives the join; the same path dropped twice gets a second, distinct key.
  const seen = new Map<string, number>();
  const cardKeys = activeShown.map((entry) => {
    const base = cardKey(entry);
    const n = seen.get(base) ?? 0;
    seen.set(base, n + 1);
    return n === 0 ? base : `${base}#${n}`;
  });
  const nothingShown =
    activeShown.length === 0 &&
    (ledgerLive ? shownEntries.length === 0 : folders.length === 0) &&
    !sendingFolder;

  const ledgerCard = (e: TransferEntry) =>
    e.kind === 'folder' ? (
      <LedgerFolderCard key={e.id} entry={e} actions={ledgerActions} />
    ) : (
      <LedgerFileCard key={e.id} entry={e} actions={ledgerActions} />
    );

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
            {shownEntries.length <= windowThreshold ? (
              shownEntries.map(ledgerCard)
            ) : (
              <WindowedList
                aria-label="Transfers"
                className="flex flex-col"
                items={shownEntries}
                keyOf={(e) => e.id}
                estimate={150}
                gap={12}
                render={(e, props) => <div {...props}>{ledgerCard(e)}</div>}
              />
            )}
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
            {activeShown.map((entry, i) => (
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
      <LedgerCancelDialog
        target={ledgerCancelTarget}
        onClose={closeLedgerCancel}
        fallbackFocus={() => successor.current()}
      />
    </section>
  );
}
