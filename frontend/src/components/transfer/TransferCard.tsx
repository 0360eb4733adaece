import { ArrowDownLeft, ArrowUpRight } from 'lucide-react';
import { formatBytes } from '../../lib/format';
import type { Direction } from '../../stores/transferTypes';
import { Badge } from '../ui/Badge';
import { CancelButton } from './CancelButton';
import { ProgressBar } from './ProgressBar';
import { RateText } from './RateText';
import { isCancellable, transferStatusLook } from './transferStatus';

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
  onCancel?: () => void;
}

/** One file on its way, in either direction. */
export function TransferCard({
  filename,
  fileSize,
  bytesSent,
  progress,
  direction,
  status,
  speedBps = 0,
  secondsLeft,
  onCancel,
}: TransferCardProps) {
  const look = transferStatusLook(status);
  const DirectionIcon = direction === 'outbound' ? ArrowUpRight : ArrowDownLeft;
  return (
    <div
      data-testid="transfer-card"
      className="flex flex-col gap-3 rounded-lg border border-gray-200 bg-white p-4"
    >
      <div className="flex items-center gap-2">
        <DirectionIcon size={16} className="shrink-0 text-gray-400" aria-hidden />
        <span className="max-w-[320px] truncate font-medium text-gray-900" title={filename}>
          {filename}
        </span>
        <span className="ml-auto text-sm font-medium text-gray-700 tabular-nums">
          {Math.round(progress)}%
        </span>
      </div>
      <ProgressBar percent={progress} label={filename} />
      <div className="flex items-center justify-between gap-2 text-xs text-gray-500">
        <span className="truncate">
          {direction === 'outbound' ? 'Sending' : 'Receiving'} · {formatBytes(bytesSent)} /{' '}
          {formatBytes(fileSize)}
        </span>
        <RateText speedBps={speedBps} secondsLeft={secondsLeft} />
      </div>
      <div className="flex items-center justify-between">
        <Badge variant={look.variant}>{look.label}</Badge>
        {onCancel && isCancellable(status) && <CancelButton label="Cancel" onClick={onCancel} />}
      </div>
    </div>
  );
}
