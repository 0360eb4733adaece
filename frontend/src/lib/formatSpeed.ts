import { formatWithUnits } from './format';

const speedUnits = ['B/s', 'KB/s', 'MB/s', 'GB/s'];

/** Bytes per second in the largest unit that keeps the number at 1 or more, like `formatBytes`. */
export function formatSpeed(n: number): string {
  return formatWithUnits(n, speedUnits);
}

/** A remaining time for a running transfer: "45s left", "3m 05s left", "2h 10m left". */
export function formatTimeLeft(seconds: number): string {
  const s = Math.max(0, Math.ceil(seconds));
  if (s < 60) return `${s}s left`;
  const minutes = Math.floor(s / 60);
  if (minutes < 60) return `${minutes}m ${String(s % 60).padStart(2, '0')}s left`;
  const hours = Math.floor(minutes / 60);
  return `${hours}h ${String(minutes % 60).padStart(2, '0')}m left`;
}
