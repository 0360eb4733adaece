import { useRef } from 'react';
import { Clock, Download, File, LoaderCircle, Pause, Play, Save, User, X } from 'lucide-react';
import type { Transfer } from '../../bridge/records';
import { formatBytes } from '../../lib/format';
import { useKeepFocus } from '../../lib/useKeepFocus';
import { useLedgerRate } from '../../lib/useLedgerRate';
import { useMeasuredRate } from '../../lib/useMeasuredRate';
import { localDate } from '../../screens/localDate';
import type { FileDownload } from '../../stores/transferTypes';
import { Button } from '../ui/Button';
import { Card } from '../ui/Card';

import { ProgressBar } from './ProgressBar';
import { RateText } from './RateText';
import { StatusBadge } from './StatusBadge';
import { ShowInFolderButton } from './ShowInFolderButton';

export interface IncomingFileCardProps {
  transfer: Transfer;
  /** The sender as the page names them. */
  senderName: string;
  /** This side's download of the file, running or stopped part-way. */
  download?: FileDownload;
  /** An accept or decline of this file runs. */
  busy: boolean;
  onAccept(): void;
  onDecline(): void;
  /** Save an accepted file that was never saved: save dialog, then download. */
  onSave(): void;
  onPause(): void;
  /** Download again to the same place, no dialog. */
  onResume(): void;
  /** Offered on a failed download: takes the card away. */
  onDismiss?(): void;
  /** The speed the process measured for the download; without it the card measures it. */
  speedBps?: number;
}

/**
 * One file sent to the user, with what can be done with it now: accept or decline it while it
 * waits; save it once accepted; watch, pause and resume its download.
 */
export function IncomingFileCard({
  transfer: t,
  senderName,
  download,
  busy,
  onAccept,
  onDecline,
  onSave,
  onPause,
  onResume,
  onDismiss,
  speedBps,
}: IncomingFileCardProps) {
  const name = t.filename || 'download';
  const running = download?.state === 'running';
  const size = download?.size || t.file_size;
  const measured = useMeasuredRate(download?.bytes ?? 0, size, running && speedBps === undefined);
  const reported = useLedgerRate(speedBps ?? 0, download?.bytes ?? 0, size, running && speedBps !== undefined);
  const rate = speedBps === undefined ? measured : reported;
  const card = useRef<HTMLDivElement>(null);
  useKeepFocus(card);
  return (
    <Card ref={card} tabIndex={-1} data-testid="incoming-file" data-id={t.id} className="flex flex-col gap-3 p-4">
      <div className="flex items-center gap-4">
        <span className="rounded-lg bg-gray-100 p-2.5">
          {running ? (
            <LoaderCircle size={20} className="animate-spin text-accent" aria-hidden />
          ) : (
            <File size={20} className="text-gray-500" aria-hidden />
          )}
        </span>
        <div className="min-w-0 flex-1">
          <p className="truncate font-medium text-gray-900">{t.filename}</p>
          <div className="flex flex-wrap items-center gap-x-4 text-sm text-gray-500">
            <span>{formatBytes(t.file_size)}</span>
            <span className="flex items-center gap-1" data-testid="incoming-sender">
              <User size={14} aria-hidden />
              {senderName}
            </span>
            <span className="flex items-center gap-1">
              <Clock size={14} aria-hidden />
              {localDate(t.created_at)}
            </span>
          </div>
          <StatusBadge className="mt-2" status={t.status} asListed />
        </div>
        <div className="flex shrink-0 gap-2">
          <ShowInFolderButton id={t.id} />
          {t.status === 'pending' && !download && (
            <>
              <Button size="sm" data-successor disabled={busy} aria-label={`Accept ${name}`} onClick={onAccept}>
                {busy ? (
                  <LoaderCircle size={16} className="animate-spin" aria-hidden />
                ) : (
                  <Download size={16} aria-hidden />
                )}
                Accept
              </Button>
              <Button size="sm" variant="outline" disabled={busy} aria-label={`Decline ${name}`} onClick={onDecline}>
                <X size={16} aria-hidden />
                Decline
              </Button>
            </>
          )}
          {t.status === 'in_progress' && !download && (
            <Button size="sm" data-successor disabled={busy} aria-label={`Save ${name}`} onClick={onSave}>
              <Save size={16} aria-hidden />
              Save
            </Button>
          )}
          {running && (
            <Button size="sm" variant="outline" data-successor aria-label={`Pause ${name}`} onClick={onPause}>
              <Pause size={14} aria-hidden />
              Pause
            </Button>
          )}
          {download && !running && (
            <Button size="sm" data-successor aria-label={`Resume ${name}`} onClick={onResume}>
              <Play size={14} aria-hidden />
              Resume
            </Button>
          )}
          {onDismiss && download?.state === 'failed' && (
            <Button size="sm" variant="outline" aria-label={`Dismiss ${name}`} onClick={onDismiss}>
              <X size={14} aria-hidden />
              Dismiss
            </Button>
          )}
        </div>
      </div>
      {download && (
        <div className="flex flex-col gap-2" data-testid="incoming-download">
          <div className="flex items-center justify-between text-xs text-gray-500">
            <span>
              {running ? 'Downloading' : download.state === 'paused' ? 'Paused' : 'Stopped'} ·{' '}
              {formatBytes(download.bytes)} / {formatBytes(size)}
            </span>
            <span className="text-sm font-medium text-gray-700 tabular-nums">{Math.round(download.progress)}%</span>
          </div>
          <ProgressBar percent={download.progress} label={name} />
          {running && (
            <div className="flex justify-end text-xs text-gray-500">
              <RateText speedBps={rate.speedBps} secondsLeft={rate.secondsLeft} />
            </div>
          )}
          {download.state === 'failed' && download.error && (
            <p data-testid="download-error" className="text-sm break-words text-red-700">
              {download.error}
            </p>
          )}
        </div>
      )}
    </Card>
  );
}
