import { useState, type ReactNode } from 'react';
import { ChevronDown, ChevronRight, File, Folder } from 'lucide-react';
import { formatBytes } from '../../lib/format';
import { useMeasuredRate } from '../../lib/useMeasuredRate';
import type { FolderFileEntry, FolderGroup } from '../../stores/transferTypes';
import { Badge } from '../ui/Badge';
import { Button } from '../ui/Button';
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
}

/**
 * A folder on its way: this side's progress (its upload, or its own download of an inbound
 * folder, which starts at 0 % with "Download All"), the sender's upload of an inbound folder
 * apart from it, and on demand one row per file.
 */
export function FolderCard({ folder, onCancel, peerName, actions }: FolderCardProps) {
  const [expanded, setExpanded] = useState(false);
  const s = summariseFolder(folder);
  const running =
    folder.direction === 'inbound' ? folder.download?.state === 'running' : s.status === 'uploading';
  const rate = useMeasuredRate(s.sentBytes, s.totalBytes, running);
  const listId = `folder-files-${folder.folderId}`;

  return (
    <div data-testid="folder-card" tabIndex={-1} className="rounded-lg border border-gray-200 bg-surface">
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
            <ShowInFolderButton id={folder.folderId} />
            {onCancel && !s.allDone && !s.allCancelled && (
              <CancelButton
                label="Cancel All"
                target={`in ${folder.folderName}`}
                onClick={() => onCancel(folder.folderId)}
              />
            )}
          </div>
        </div>
      </div>
      {expanded && (
        <ul id={listId} className="divide-y divide-gray-50 border-t border-gray-200">
          {folder.files.map((f) => (
            <FolderFileRow key={f.transferId || f.relativePath} file={f} />
          ))}
        </ul>
      )}
    </div>
  );
}

function FolderFileRow({ file }: { file: FolderFileEntry }) {
  const percent = filePercent(file.bytesSent, file.fileSize);
  const left =
    file.status === 'completed'
      ? 'Complete'
      : file.status === 'failed'
        ? 'Failed'
        : file.status === 'cancelled'
          ? 'Cancelled'
          : formatBytes(file.bytesSent);
  return (
    <li className="flex items-start gap-2 px-4 py-2.5">
      <File size={16} className="mt-0.5 shrink-0 text-gray-400" aria-hidden />
      <div className="min-w-0 flex-1">
        <div className="flex items-center justify-between gap-2">
          <span className="truncate text-sm text-gray-700" title={file.relativePath}>
            {file.relativePath}
          </span>
          <span className="shrink-0 text-xs text-gray-500 tabular-nums">{percent}%</span>
        </div>
        <ProgressBar percent={percent} className="mt-1 h-1.5 bg-gray-100" label={file.relativePath} />
        <div className="mt-1 flex justify-between text-xs text-gray-400">
          <span>{left}</span>
          <span>{formatBytes(file.fileSize)}</span>
        </div>
      </div>
    </li>
  );
}
