import { memo, useMemo, useRef, useState, type ReactNode } from 'react';
import { ChevronDown, ChevronRight, File, Folder, RotateCcw, X } from 'lucide-react';
import { formatBytes } from '../../lib/format';
import { useLedgerRate } from '../../lib/useLedgerRate';
import { useMeasuredRate } from '../../lib/useMeasuredRate';
import type { FolderFileEntry, FolderGroup } from '../../stores/transferTypes';
import { Badge } from '../ui/Badge';
import { Button } from '../ui/Button';
import { WindowedList, type WindowItemProps } from '../ui/WindowedList';
import { windowThreshold } from '../../lib/windowing';
import { CancelButton } from './CancelButton';
import { filePercent, summariseFolder } from './folderSummary';
import { ProgressBar } from './ProgressBar';
import { RateText } from './RateText';
import { ShowInFolderButton } from './ShowInFolderButton';

export interface FolderCardProps {
  folder: FolderGroup;
  onCancel?: (folderId: string) => void;
  /** The other person's name, shown as "to NAME" or "from NAME". */
  peerName?: string;
  /** Further buttons beside the badge (the incoming screen's download controls). */
  actions?: ReactNode;
  /**
   * The speed the process measured for the folder. Without it the card measures the speed from
   * the bytes it is shown.
   */
  speedBps?: number;
  /** Offered once the folder ended: takes its card away. */
  onDismiss?: () => void;
  /** Offered on each failed file that can be sent again. */
  onRetryFile?: (file: FolderFileEntry) => void;
  /** Where the folder was saved, for "Show in folder", when the card knows it. */
  savedPath?: string;
}

/**
 * A folder on its way: this side's progress (its upload, or its own download of an inbound
 * folder, which starts at 0 % with "Download All"), the sender's upload of an inbound folder
 * apart from it, and on demand one row per file.
 */
export function FolderCard({
  folder,
  onCancel,
  peerName,
  actions,
  speedBps,
  onDismiss,
  onRetryFile,
  savedPath,
}: FolderCardProps) {
  const [expanded, setExpanded] = useState(false);
  const s = useMemo(() => summariseFolder(folder), [folder]);
  const running =
    folder.direction === 'inbound' ? folder.download?.state === 'running' : s.status === 'uploading';
  const measured = useMeasuredRate(s.sentBytes, s.totalBytes, running && speedBps === undefined);
  const reported = useLedgerRate(speedBps ?? 0, s.sentBytes, s.totalBytes, running && speedBps !== undefined);
  const rate = speedBps === undefined ? measured : reported;
  const listId = `folder-files-${folder.folderId}`;
  const retryOf = (f: FolderFileEntry) =>
    onRetryFile && f.status === 'failed' && f.path ? () => onRetryFile(f) : undefined;

  return (
    <div data-testid="folder-card" data-id={folder.folderId} tabIndex={-1} className="rounded-lg border border-gray-200 bg-surface">
      <div className="flex flex-col gap-2 p-4">
        <div className="flex items-center gap-2">
          <Button
            variant="ghost"
            size="icon-sm"
            aria-expanded={expanded}
            aria-controls={listId}
            aria-label={`${expanded ? 'Hide files' : 'Show files'} of ${folder.folderName}`}
            onClick={() => setExpanded((e) => !e)}
            className="size-6"
          >
            {expanded ? <ChevronDown size={16} aria-hidden /> : <ChevronRight size={16} aria-hidden />}
          </Button>
          <Folder size={20} className="shrink-0 text-accent" aria-hidden />
          <span className="max-w-[320px] truncate font-medium text-gray-900" title={folder.folderName}>
            {folder.folderName}
          </span>
          {peerName && (
            <span className="shrink-0 truncate text-xs text-gray-500">
              {folder.direction === 'outbound' ? 'to' : 'from'} {peerName}
            </span>
          )}
          <span className="ml-auto text-sm font-medium text-gray-700 tabular-nums">{s.percent}%</span>
        </div>
        <ProgressBar percent={s.percent} label={folder.folderName} />
        <div className="flex items-center justify-between gap-2 text-xs text-gray-500">
          <span className="truncate">
            {s.verb} · {s.done}/{s.n} files · {formatBytes(s.sentBytes)} / {formatBytes(s.totalBytes)}
          </span>
          <RateText speedBps={rate.speedBps} secondsLeft={rate.secondsLeft} />
        </div>
        {s.uploadPercent !== null && (
          <p data-testid="folder-upload" className="text-xs text-gray-500 tabular-nums">
            Uploading… {s.uploadPercent} %
          </p>
        )}
        <div className="flex items-center justify-between gap-2">
          <Badge variant={s.badge.variant}>{s.badge.label}</Badge>
          <div className="flex items-center gap-2">
            {actions}
            <ShowInFolderButton id={folder.folderId} path={savedPath} />
            {onCancel && !s.allDone && !s.allCancelled && (
              <CancelButton
                label="Cancel All"
                target={`in ${folder.folderName}`}
                onClick={() => onCancel(folder.folderId)}
              />
            )}
            {onDismiss && (
              <Button size="sm" variant="outline" aria-label={`Dismiss ${folder.folderName}`} onClick={onDismiss}>
                <X size={14} aria-hidden />
                Dismiss
              </Button>
            )}
          </div>
        </div>
      </div>
      {expanded && folder.files.length <= windowThreshold && (
        <ul id={listId} className="divide-y divide-gray-50 border-t border-gray-200">
          {folder.files.map((f) => (
            <FolderFileRow key={fileKey(f)} file={f} onRetry={retryOf(f)} />
          ))}
        </ul>
      )}
      {expanded && folder.files.length > windowThreshold && (
        <WindowedList
          as="ul"
          id={listId}
          className="divide-y divide-gray-50 border-t border-gray-200"
          items={folder.files}
          keyOf={fileKey}
          estimate={67}
          render={(f, props) => <FolderFileRow file={f} onRetry={retryOf(f)} itemProps={props} />}
        />
      )}
    </div>
  );
}

const fileKey = (f: FolderFileEntry) => f.transferId || f.relativePath;

interface FolderFileRowProps {
  file: FolderFileEntry;
  onRetry?: () => void;
  /** Its place in a windowed list. */
  itemProps?: WindowItemProps;
}

// A folder's update changes a few hundred of its files: a row whose file, place and Retry are
// as they were is not rendered again (its file entry is the same object until it changes).
function sameRow(a: FolderFileRowProps, b: FolderFileRowProps): boolean {
  return (
    a.file === b.file &&
    !a.onRetry === !b.onRetry &&
    a.itemProps?.['data-window-index'] === b.itemProps?.['data-window-index'] &&
    a.itemProps?.['aria-setsize'] === b.itemProps?.['aria-setsize']
  );
}

const FolderFileRow = memo(function FolderFileRow({
  file,
  onRetry,
  itemProps,
}: FolderFileRowProps) {
  const percent = filePercent(file.bytesSent, file.fileSize);
  const moving = file.speedBps !== undefined && file.status === 'pending';
  const rate = useLedgerRate(file.speedBps ?? 0, file.bytesSent, file.fileSize, moving);
  // A file sent again goes on its own card; its row says so, and keeps the focus Retry had.
  const [retried, setRetried] = useState(false);
  const row = useRef<HTMLLIElement>(null);
  const retry = () => {
    setRetried(true);
    onRetry?.();
    requestAnimationFrame(() => row.current?.focus());
  };
  const left =
    file.status === 'completed'
      ? 'Complete'
      : file.status === 'failed'
        ? 'Failed'
        : file.status === 'cancelled'
          ? 'Cancelled'
          : formatBytes(file.bytesSent);
  return (
    <li {...itemProps} ref={row} data-file-id={file.transferId} tabIndex={-1} className="flex items-start gap-2 px-4 py-2.5">
      <File size={16} className="mt-0.5 shrink-0 text-gray-400" aria-hidden />
      <div className="min-w-0 flex-1">
        <div className="flex items-center justify-between gap-2">
          <span className="truncate text-sm text-gray-700" title={file.relativePath}>
            {file.relativePath}
          </span>
          <span className="shrink-0 text-xs text-gray-500 tabular-nums">{percent}%</span>
        </div>
        <ProgressBar percent={percent} className="mt-1 h-1.5 bg-gray-100" label={file.relativePath} />
        <div className="mt-1 flex justify-between gap-2 text-xs text-gray-400">
          <span>{left}</span>
          <span className="flex items-center gap-2">
            {moving && <RateText speedBps={rate.speedBps} />}
            {formatBytes(file.fileSize)}
          </span>
        </div>
        {file.status === 'failed' && (file.error || onRetry) && (
          <div className="mt-1 flex items-center justify-between gap-2">
            <span data-testid="file-error" className="text-xs break-words text-red-700">
              {file.error}
            </span>
            {onRetry && !retried && (
              <Button size="sm" aria-label={`Retry ${file.relativePath}`} onClick={retry}>
                <RotateCcw size={14} aria-hidden />
                Retry
              </Button>
            )}
            {retried && <span className="shrink-0 text-xs text-gray-500">Sent again</span>}
          </div>
        )}
      </div>
    </li>
  );
}, sameRow);
