/** The local calendar date of an RFC 3339 time, or "—" when it is absent or unreadable. */
export function localDate(time: string | undefined): string {
  if (!time) return '—';
  const t = new Date(time);
  return Number.isNaN(t.getTime()) ? '—' : t.toLocaleDateString();
}
