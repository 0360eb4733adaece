import { useEffect, useState } from 'react';
import { Clock, Download, File, Folder, User, X } from 'lucide-react';
import { DownloadFolder, PickDirectory, PickSaveLocation } from '../bridge/operations';
import type { Transfer } from '../bridge/records';
import { FolderCard } from '../components/transfer/FolderCard';
import { ShowInFolderButton } from '../components/transfer/ShowInFolderButton';
import { statusText } from '../components/transfer/transferStatus';
import { Badge, type BadgeProps } from '../components/ui/Badge';
import { Button } from '../components/ui/Button';
import { Card } from '../components/ui/Card';
import { Spinner } from '../components/ui/Spinner';
import { classNames } from '../lib/classNames';
import { failureText } from '../lib/failureText';
import { formatBytes } from '../lib/format';
import { screenFadeInClass } from '../lib/motion';
import { joinPath, useSavedPathStore } from '../stores/savedPathStore';
import { useTransferStore } from '../stores/transferStore';
import { localDate } from './localDate';
import { ScreenHeading } from './ScreenHeading';

export function incomingBadgeVariant(status: string): NonNullable<BadgeProps['variant']> {
  switch (status) {
    case 'completed':
      return 'success';
    case 'in_progress':
      return 'info';
    case 'failed':
    case 'declined':
      return 'error';
    case 'pending':
      return 'warning';
    default:
      return 'default';
  }
}

/** Files and folders sent to the user: accept and save, decline, or download a whole folder. */
export function IncomingScreen() {
  const incoming = useTransferStore((s) => s.incoming);
  const folders = useTransferStore((s) => s.folders);
  const loading = useTransferStore((s) => s.loading);
  const [busyId, setBusyId] = useState<string | null>(null);
  const [downloadingFolderId, setDownloadingFolderId] = useState<string | null>(null);

  useEffect(() => {
    void useTransferStore.getState().fetchIncoming();
  }, []);

  const acceptAndSave = async (t: Transfer) => {
    const filename = t.filename;
    setBusyId(t.id);
    try {
      const store = useTransferStore.getState();
      await store.accept(t.id);
      const path = await PickSaveLocation(filename || 'download');
      if (path) await useTransferStore.getState().downloadFile(t.id, path);
    } catch (err) {
      console.error('Accept failed:', failureText(err));
    }
    setBusyId(null);
  };

  const decline = async (id: string) => {
    setBusyId(id);
    try {
      await useTransferStore.getState().decline(id);
    } catch {
      // A failed decline leaves the record as it was.
    }
    setBusyId(null);
  };

  const downloadFolder = async (folderId: string) => {
    const group = useTransferStore.getState().folders.find((g) => g.folderId === folderId);
    if (!group) return;
    let target: string;
    try {
      target = await PickDirectory();
    } catch {
      return;
    }
    if (!target) return;
    setDownloadingFolderId(folderId);
    try {
      await DownloadFolder(
        target,
        group.folderName,
        group.files.map((f) => ({
          transferId: f.transferId,
          relativePath: f.relativePath,
          fileSize: f.fileSize,
        })),
      );
      useSavedPathStore.getState().remember(folderId, joinPath(target, group.folderName));
      const store = useTransferStore.getState();
      for (const f of group.files) {
        store.updateFolderFile(f.transferId, { status: 'completed', bytesSent: f.fileSize });
      }
    } catch (err) {
      console.error('DownloadFolder failed:', failureText(err));
    }
    setDownloadingFolderId(null);
  };

  const inbound = folders.filter((g) => g.direction === 'inbound');

  return (
    <section className={classNames('flex flex-col gap-6', screenFadeInClass)}>
      <ScreenHeading title="Incoming" subtitle="Files being sent to you." />
      {loading ? (
        <div className="flex justify-center">
          <Spinner size={24} className="text-accent" />
        </div>
      ) : incoming.length === 0 && inbound.length === 0 ? (
        <Card className="flex flex-col items-center p-12 text-center">
          <Download size={48} className="text-gray-300" aria-hidden />
          <p className="mt-4 text-lg font-medium text-gray-900">No incoming transfers</p>
          <p className="text-sm text-gray-500">When someone sends you a file, it will show up here.</p>
        </Card>
      ) : (
        <div className="flex flex-col gap-3">
          {inbound.length > 0 && (
            <>
              <h2 className="flex items-center gap-2 text-lg font-semibold text-gray-900">
                <Folder size={20} className="text-accent" aria-hidden />
                Folders
              </h2>
              {inbound.map((g) => (
                <div key={g.folderId} className="flex flex-col gap-2">
                  <FolderCard folder={g} />
                  {downloadingFolderId === g.folderId ? (
                    <div className="ml-2 flex items-center gap-2 text-sm text-accent">
                      <Spinner size={16} />
                      Downloading folder...
                    </div>
                  ) : (
                    <button
                      type="button"
                      onClick={() => void downloadFolder(g.folderId)}
                      className="ml-2 inline-flex items-center gap-1.5 self-start rounded-lg bg-orange-500 px-3 py-1.5 text-xs font-medium text-white transition-colors hover:bg-orange-600 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent"
                    >
                      <Download size={14} aria-hidden />
                      Download All
                    </button>
                  )}
                </div>
              ))}
            </>
          )}
          {incoming.length > 0 && (
            <>
              <h2 className="flex items-center gap-2 text-lg font-semibold text-gray-900">
                <File size={20} className="text-gray-500" aria-hidden />
                Files
              </h2>
              {incoming.map((t) => (
                <Card key={t.id} data-testid="incoming-file" className="flex items-center gap-4 p-4">
                  <span className="rounded-lg bg-gray-100 p-2.5">
                    <File size={20} className="text-gray-500" aria-hidden />
                  </span>
                  <div className="min-w-0 flex-1">
                    <p className="truncate font-medium text-gray-900">{t.filename}</p>
                    <div className="flex flex-wrap items-center gap-x-4 text-sm text-gray-500">
                      <span>{formatBytes(t.file_size)}</span>
                      <span className="flex items-center gap-1">
                        <User size={14} aria-hidden />
                        {t.sender_id}
                      </span>
                      <span className="flex items-center gap-1">
                        <Clock size={14} aria-hidden />
                        {localDate(t.created_at)}
                      </span>
                    </div>
                    <Badge className="mt-2" variant={incomingBadgeVariant(t.status)}>
                      {statusText(t.status)}
                    </Badge>
                  </div>
                  <ShowInFolderButton id={t.id} />
                  {t.status === 'pending' && (
                    <div className="flex shrink-0 gap-2">
                      <Button size="sm" disabled={busyId === t.id} onClick={() => void acceptAndSave(t)}>
                        {busyId === t.id ? <Spinner size={16} /> : <Download size={16} aria-hidden />}
                        Accept
                      </Button>
                      <Button
                        size="sm"
                        variant="outline"
                        disabled={busyId === t.id}
                        onClick={() => void decline(t.id)}
                      >
                        <X size={16} aria-hidden />
                        Decline
                      </Button>
                    </div>
                  )}
                </Card>
              ))}
            </>
          )}
        </div>
      )}
    </section>
  );
}
