import { useEffect, useMemo, useRef, useState } from 'react';
import { Download, File, Folder } from 'lucide-react';
import { PickDirectory, PickSaveLocation } from '../bridge/operations';
import type { Transfer, TransferEntry } from '../bridge/records';
import { FolderCard } from '../components/transfer/FolderCard';
import { FolderDownloadControls } from '../components/transfer/FolderDownloadControls';
import { IncomingFileCard } from '../components/transfer/IncomingFileCard';
import { StatusAnnouncer } from '../components/transfer/StatusAnnouncer';
import { Card } from '../components/ui/Card';
import { Spinner } from '../components/ui/Spinner';
import { classNames } from '../lib/classNames';
import { failureText } from '../lib/failureText';
import { screenFadeInClass } from '../lib/motion';
import { personName, useNameStore } from '../stores/nameStore';
import { joinPath, useSavedPathStore } from '../stores/savedPathStore';
import { useToastStore } from '../stores/toastStore';
import { ledgerEntries, useTransferLedgerStore } from '../stores/transferLedgerStore';
import { filesToFetch, useTransferStore, type FolderGroup } from '../stores/transferStore';
import { LedgerIncomingList } from './transfer/LedgerIncomingList';
import { onIncomingScreen } from './transfer/ledgerView';
import { ScreenHeading } from './ScreenHeading';

const store = () => useTransferStore.getState();

function showFailure(what: string, err: unknown) {
  useToastStore.getState().add({ type: 'error', message: `${what}: ${failureText(err)}` });
}

/**
 * Asks where to save `t` and starts its download there (its card follows it); nothing when the
 * dialog is cancelled. Resolves once the dialog closed.
 */
async function saveAs(t: Transfer) {
  const path = await PickSaveLocation(t.filename || 'download');
  if (path) void store().downloadFile(t.id, path, t);
}

/** Files and folders sent to the user: accept and save, decline, or download a whole folder. */
export function IncomingScreen() {
  const incoming = useTransferStore((s) => s.incoming);
  const folders = useTransferStore((s) => s.folders);
  const downloads = useTransferStore((s) => s.downloads);
  const loading = useTransferStore((s) => s.loading);
  const names = useNameStore((s) => s.names);
  const [busyId, setBusyId] = useState<string | null>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  // Once the process's ledger answered, the cards come from it (a spinner only while its first
  // answer is awaited); before, or without one, from the service's list and the page's events.
  const ledgerStatus = useTransferLedgerStore((s) => s.status);
  const ledgerOrder = useTransferLedgerStore((s) => s.order);
  const ledgerById = useTransferLedgerStore((s) => s.entries);
  const received = useMemo(
    () => ledgerEntries({ order: ledgerOrder, entries: ledgerById }).filter(onIncomingScreen),
    [ledgerOrder, ledgerById],
  );

  useEffect(() => {
    void store().fetchIncoming();
  }, []);

  const acceptAndSave = async (t: Transfer) => {
    setBusyId(t.id);
    try {
      await store().accept(t.id);
    } catch (err) {
      console.error('Accept failed:', failureText(err));
      showFailure(`Could not accept ${t.filename}`, err);
      setBusyId(null);
      return;
    }
    await save(t);
  };

  // The card stays busy while its save dialog is open, so it offers nothing twice.
  const save = async (t: Transfer) => {
    setBusyId(t.id);
    try {
      await saveAs(t);
    } catch (err) {
      showFailure(`Could not save ${t.filename}`, err);
    }
    setBusyId(null);
  };

  const decline = async (id: string) => {
    setBusyId(id);
    try {
      await store().decline(id);
    } catch (err) {
      showFailure('Could not decline', err);
    }
    setBusyId(null);
  };

  const pause = (id: string) => {
    store()
      .pauseDownload(id)
      .catch((err) => showFailure('Could not pause', err));
  };

  const downloadFolder = async (group: FolderGroup) => {
    // A folder fetched before goes on into the same place; the first time, the user picks it.
    let target = group.download?.target ?? '';
    if (!target) {
      try {
        target = await PickDirectory();
      } catch {
        return;
      }
      if (!target) return;
    }
    await store().downloadFolder(group.folderId, target);
    useSavedPathStore.getState().remember(group.folderId, joinPath(target, group.folderName));
  };

  const fileCard = (t: Transfer) => (
    <IncomingFileCard
      key={t.id}
      transfer={t}
      senderName={personName(names, t.sender_id)}
      download={downloads[t.id]}
      busy={busyId === t.id}
      onAccept={() => void acceptAndSave(t)}
      onDecline={() => void decline(t.id)}
      onSave={() => void save(t)}
      onPause={() => pause(t.id)}
      onResume={() => {
        const d = store().downloads[t.id];
        if (d) void store().downloadFile(t.id, d.path, t);
      }}
    />
  );

  if (ledgerStatus === 'loaded' || ledgerStatus === 'loading') {
    const ledgerFolders = received.filter((e) => e.kind === 'folder');
    const ledgerFiles = received.filter((e) => e.kind !== 'folder');
    // Files the service lists that the ledger does not hold (it learns of arrivals from the
    // relay's messages; one that came while this client was away is only in the list).
    // (Looked for only when the list holds any: a folder's files run to thousands.)
    const unlisted = incoming.length === 0 ? [] : unlistedIn(incoming, ledgerById);
    const nothing = received.length === 0 && unlisted.length === 0;
    return (
      <section className={classNames('flex flex-col gap-6', screenFadeInClass)}>
        <ScreenHeading ref={heading} title="Incoming" subtitle="Files being sent to you." />
        <StatusAnnouncer />
        {ledgerStatus === 'loading' && nothing ? (
          <div className="flex justify-center">
            <Spinner size={24} className="text-accent" />
          </div>
        ) : nothing ? (
          <NothingIncoming />
        ) : (
          <LedgerIncomingList
            files={ledgerFiles}
            folders={ledgerFolders}
            heading={() => heading.current}
            moreFiles={unlisted.map(fileCard)}
          />
        )}
      </section>
    );
  }

  const inbound = folders.filter((g) => g.direction === 'inbound');
  // A folder's files are shown on its card only, never again as single files.
  const inFolders = new Set(inbound.flatMap((g) => g.files.map((f) => f.transferId)));
  const files = incoming.filter((t) => !inFolders.has(t.id));

  return (
    <section className={classNames('flex flex-col gap-6', screenFadeInClass)}>
      <ScreenHeading ref={heading} title="Incoming" subtitle="Files being sent to you." />
      <StatusAnnouncer />
      {loading ? (
        <div className="flex justify-center">
          <Spinner size={24} className="text-accent" />
        </div>
      ) : files.length === 0 && inbound.length === 0 ? (
        <NothingIncoming />
      ) : (
        <div className="flex flex-col gap-3">
          {inbound.length > 0 && (
            <>
              <h2 className="flex items-center gap-2 text-lg font-semibold text-gray-900">
                <Folder size={20} className="text-accent" aria-hidden />
                Folders
              </h2>
              {inbound.map((g) => (
                <FolderCard
                  key={g.folderId}
                  folder={g}
                  peerName={personName(names, g.peerId) || undefined}
                  actions={
                    <FolderDownloadControls
                      group={g}
                      toFetch={filesToFetch(g, incoming).length}
                      onDownload={() => void downloadFolder(g)}
                      onPause={() =>
                        store()
                          .pauseFolder(g.folderId)
                          .catch((err) => showFailure('Could not pause', err))
                      }
                    />
                  }
                />
              ))}
            </>
          )}
          {files.length > 0 && (
            <>
              <h2 className="flex items-center gap-2 text-lg font-semibold text-gray-900">
                <File size={20} className="text-gray-500" aria-hidden />
                Files
              </h2>
              {files.map(fileCard)}
            </>
          )}
        </div>
      )}
    </section>
  );
}

function unlistedIn(incoming: Transfer[], ledger: Record<string, TransferEntry>): Transfer[] {
  const known = new Set(Object.keys(ledger));
  for (const e of Object.values(ledger)) for (const f of e.files) known.add(f.id);
  return incoming.filter((t) => !known.has(t.id));
}

function NothingIncoming() {
  return (
    <Card className="flex flex-col items-center p-12 text-center">
      <Download size={48} className="text-gray-300" aria-hidden />
      <p className="mt-4 text-lg font-medium text-gray-900">No incoming transfers</p>
      <p className="text-sm text-gray-500">When someone sends you a file, it will show up here.</p>
    </Card>
  );
}
