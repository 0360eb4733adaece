import type { FolderGroup } from '../../stores/transferTypes';
import { statusBadge, type BadgeVariant } from './transferStatus';

export interface FolderSummary {
  n: number;
  done: number;
  failed: number;
  cancelled: number;
  totalBytes: number;
  sentBytes: number;
  allDone: boolean;
  allCancelled: boolean;
  status: 'completed' | 'cancelled' | 'failed' | 'paused' | 'downloading' | 'uploading';
  /** This side's own progress: the upload of an outbound folder, the download of an inbound one. */
  percent: number;
  /**
   * Inbound folders only: the sender's upload, per cent of the files not cancelled, while it is
   * not through; null once every such file reached the service (and for outbound folders).
   */
  uploadPercent: number | null;
  badge: { variant: BadgeVariant; label: string };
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
  // Every file either arrived or was cancelled, some of each: over, but not whole.
  const settled = !allCancelled && done + cancelled === n;
  const status: FolderSummary['status'] =
    allDone || settled
      ? 'completed'
      : allCancelled
        ? 'cancelled'
        : failed > 0
          ? 'failed'
          : folder.download?.state === 'paused'
            ? 'paused'
            : folder.direction === 'inbound'
              ? 'downloading'
              : 'uploading';
  const percent = totalBytes > 0 ? Math.round((sentBytes / totalBytes) * 100) : 0;
  // The colour is the status's own; the words count files where that says more.
  const { variant, label } = statusBadge(status);
  const badge: FolderSummary['badge'] =
    status === 'completed' && cancelled > 0
      ? { variant: 'warning', label: `${done}/${n} files, ${cancelled} cancelled` }
      : status === 'failed'
        ? { variant, label: `${failed} failed` }
        : status === 'downloading' || status === 'uploading'
          ? { variant, label: `${done}/${n} files` }
          : { variant, label };
  let uploadPercent: number | null = null;
  if (folder.direction === 'inbound') {
    const sent = files.filter((f) => f.status !== 'cancelled');
    const size = sent.reduce((sum, f) => sum + f.fileSize, 0);
    const up = sent.reduce((sum, f) => sum + Math.min(f.uploadedBytes ?? 0, f.fileSize), 0);
    // Files already saved here were uploaded in full, whatever events this page saw of it.
    const through = sent.every((f) => f.status === 'completed' || (f.uploadedBytes ?? 0) >= f.fileSize);
    if (!through) uploadPercent = size > 0 ? Math.min(99, Math.floor((up / size) * 100)) : 0;
  }
  return {
    n,
    uploadPercent,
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
