import { useRef } from 'react';
import { ArrowDownLeft, ArrowUpRight, Pause, Play, RotateCcw, X } from 'lucide-react';
import { formatBytes } from '../../lib/format';
import { useKeepFocus } from '../../lib/useKeepFocus';
import type { Direction } from '../../stores/transferTypes';
import { CancelButton } from './CancelButton';
import { Button } from '../ui/Button';
import { ProgressBar } from './ProgressBar';
import { RateText } from './RateText';
import { StatusBadge } from './StatusBadge';
import { isCancellable } from './transferStatus';

export interface TransferCardProps {
  filename: string;
  fileSize: number;
  bytesSent: number;
  /** Per cent, 0 to 100 (a larger value shows as it is, with a full bar). */
  progress: number;
  direction: Direction;
  status: string;
  speedBps?: number;
  /** Shown beside the speed while the transfer runs. */
  secondsLeft?: number;
  /** The other person's name, shown as "to NAME" or "from NAME". */
  peerName?: string;
  /** For a failed transfer: what went wrong, shown on the card. */
  error?: string;
  onCancel?: () => void;
  /** Offered on a failed send. */
  onRetry?: () => void;
  /** Offered on a failed card: takes it off the screen. */
  onDismiss?: () => void;
  onPause?: () => void;
  onResume?: () => void;
  /** The transfer's ID, for finding its card again. */
  cardId?: string;
}

/** One file on its way, in either direction, or stopped with what the user can do about it. */
export function TransferCard({
  filename,
  fileSize,
  bytesSent,
  progress,
  direction,
  status,
  speedBps = 0,
  secondsLeft,
  peerName,
  error,
  onCancel,
  onRetry,
  onDismiss,
  onPause,
  onResume,
  cardId,
}: TransferCardProps) {
  const card = useRef<HTMLDivElement>(null);
  useKeepFocus(card);
  const DirectionIcon = direction === 'outbound' ? ArrowUpRight : ArrowDownLeft;
  const failed = status === 'failed';
  const verb = direction === 'outbound' ? 'Sending' : 'Receiving';
  const peer = peerName ? ` ${direction === 'outbound' ? 'to' : 'from'} ${peerName}` : '';
  return (
    <div
      ref={card}
      data-testid="transfer-card"
      data-id={cardId}
      tabIndex={-1}
      data-status={status}
      className="flex flex-col gap-3 rounded-lg border border-gray-200 bg-surface p-4"
    >
      <div className="flex items-center gap-2">
        <DirectionIcon size={16} className="shrink-0 text-gray-400" aria-hidden />
        <span className="max-w-[320px] truncate font-medium text-gray-900" title={filename}>
          {filename}
        </span>
        {peer && <span className="shrink-0 truncate text-xs text-gray-500">{peer.trim()}</span>}
        <span className="ml-auto text-sm font-medium text-gray-700 tabular-nums">
          {Math.round(progress)}%
        </span>
      </div>
      <ProgressBar percent={progress} label={filename} />
      <div className="flex items-center justify-between gap-2 text-xs text-gray-500">
        <span className="truncate">
          {verb} · {formatBytes(bytesSent)} / {formatBytes(fileSize)}
        </span>
        <RateText speedBps={speedBps} secondsLeft={secondsLeft} />
      </div>
      <div className="flex items-center justify-between gap-2">
        <StatusBadge status={status} />
        <div className="flex items-center gap-2">
          {onPause && status !== 'paused' && !failed && (
            <Button size="sm" variant="outline" data-successor aria-label={`Pause ${filename}`} onClick={onPause}>
              <Pause size={14} aria-hidden />
              Pause
            </Button>
          )}
          {onResume && (status === 'paused' || failed) && (
            <Button size="sm" data-successor aria-label={`Resume ${filename}`} onClick={onResume}>
              <Play size={14} aria-hidden />
              Resume
            </Button>
          )}
          {onRetry && failed && (
            <Button size="sm" aria-label={`Retry ${filename}`} onClick={onRetry}>
              <RotateCcw size={14} aria-hidden />
              Retry
            </Button>
          )}
          {onDismiss && failed && (
            <Button size="sm" variant="outline" aria-label={`Dismiss ${filename}`} onClick={onDismiss}>
              <X size={14} aria-hidden />
              Dismiss
            </Button>
          )}
          {onCancel && isCancellable(status) && (
            <CancelButton label="Cancel" target={filename} onClick={onCancel} />
          )}
        </div>
      </div>
      {error && (
        <p data-testid="transfer-error" className="text-sm break-words text-red-700">
          {error}
        </p>
      )}
    </div>
  );
}
