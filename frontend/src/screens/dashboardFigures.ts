import type { Transfer } from '../bridge/records';

/** Whether an RFC 3339 time falls on the same local calendar day as `now`. */
export function isSameLocalDay(time: string | undefined, now: Date): boolean {
  if (!time) return false;
  const t = new Date(time);
  return (
    !Number.isNaN(t.getTime()) &&
    t.getFullYear() === now.getFullYear() &&
    t.getMonth() === now.getMonth() &&
    t.getDate() === now.getDate()
  );
}

export function transfersToday(history: Transfer[], now: Date = new Date()): number {
  return history.filter((t) => isSameLocalDay(t.created_at, now)).length;
}

/** The quick action's line under "Check Incoming". */
export function pendingRequestsLine(count: number): string {
  return count > 0 ? `${count} pending contact requests` : 'No pending requests';
}
