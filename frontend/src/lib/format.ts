const byteUnits = ['B', 'KB', 'MB', 'GB', 'TB'];

/**
 * Size in the largest unit that keeps the number at 1 or more, chosen before rounding, so 1048575
 * bytes read 1024.0 KB. Beyond the last unit the number grows in TB.
 */
export function formatWithUnits(n: number, units: readonly string[]): string {
  if (n === 0) return `0 ${units[0]}`;
  if (!Number.isFinite(n) || n < 0) return `${n} ${units[0]}`;
  const k = Math.min(Math.floor(Math.log(n) / Math.log(1024)), units.length - 1);
  const unit = Math.max(k, 0);
  const value = n / 1024 ** unit;
  return `${unit > 0 ? value.toFixed(1) : value.toFixed(0)} ${units[unit]}`;
}

export function formatBytes(n: number): string {
  return formatWithUnits(n, byteUnits);
}

/** How long ago `t` (an RFC 3339 time) was, for lists; a week or more shows the local date. */
export function timeAgo(t: string, now: Date = new Date()): string {
  const then = new Date(t);
  const minutes = Math.floor((now.getTime() - then.getTime()) / 60000);
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days}d ago`;
  return then.toLocaleDateString();
}

/** Up to two initials, from the first two words of a name. */
export function initials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => Array.from(word)[0]?.toUpperCase() ?? '')
    .join('');
}
