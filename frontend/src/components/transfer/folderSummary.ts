import type { FolderGroup } from '../../stores/transferTypes';
import type { BadgeProps } from '../ui/Badge';

export interface FolderSummary {
  n: number;
  done: number;
  failed: number;
  cancelled: number;
  totalBytes: number;
  sentBytes: number;
  allDone: boolean;
  allCancelled: boolean;
  status: 'completed' | 'cancelled' | 'failed' | 'downloading' | 'uploading';
  percent: number;
  badge: { variant: NonNullable<BadgeProps['variant']>; label: string };
  verb: 'Sending' | 'Receiving';
}

/** Everything a folder card shows that is derived from its files. */
export function summariseFolder(folder: FolderGroup): FolderSummary {
  const files = folder.files;
  const count = (status: string) => files.filter((f) => f.status === status).length;
  const n = files.length;
  const done = count('completed');
  const failed = count('failed');
  const cancelled = count('cancelled');
  const totalBytes = files.reduce((sum, f) => sum + f.fileSize, 0);
  const sentBytes = files.reduce((sum, f) => sum + f.bytesSent, 0);
  const allDone = done === n;
  const allCancelled = cancelled === n;
  const status: FolderSummary['status'] = allDone
    ? 'completed'
    : allCancelled
      ? 'cancelled'
      : failed > 0
        ? 'failed'
        : folder.direction === 'inbound'
          ? 'downloading'
          : 'uploading';
  const percent = totalBytes > 0 ? Math.round((sentBytes / totalBytes) * 100) : 0;
  const badge: FolderSummary['badge'] =
    status === 'completed'
      ? { variant: 'success', label: 'Complete' }
      : status === 'cancelled'
        ? { variant: 'outline', label: 'Cancelled' }
        : status === 'failed'
          ? { variant: 'error', label: `${failed} failed` }
          : { variant: 'info', label: `${done}/${n} files` };
  return {
    n,
    done,
    failed,
    cancelled,
    totalBytes,
    sentBytes,
    allDone,
    allCancelled,
    status,
    percent,
    badge,
    verb: folder.direction === 'outbound' ? 'Sending' : 'Receiving',
  };
}

/** A file's own per cent: its bytes over its size, rounded, or 0 for an empty file. */
export function filePercent(bytesSent: number, fileSize: number): number {
  return fileSize > 0 ? Math.round((bytesSent / fileSize) * 100) : 0;
}
