// Reading event payloads. Forwarded payloads may hold anything under any key, so every value is
// checked for its type as it is read; the key itself must be one the payload's type names.

type Loose = Record<string, unknown>;

/** The value as an object to read keys from, or null when it is none (null, a list, a number). */
export function asPayload<T extends object>(value: T | null | undefined): T | null;
export function asPayload(value: unknown): Loose | null;
export function asPayload(value: unknown): Loose | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Loose) : null;
}

export function text<T extends object>(p: T, key: keyof T & string): string | undefined {
  const v = (p as Loose)[key];
  return typeof v === 'string' ? v : undefined;
}

export function num<T extends object>(p: T, key: keyof T & string): number | undefined {
  const v = (p as Loose)[key];
  return typeof v === 'number' && Number.isFinite(v) ? v : undefined;
}

/** The payload's non-empty `transfer_id`, or nothing: the guard of the transfer handlers. */
export function transferId<T extends { transfer_id?: unknown }>(value: T | null | undefined): { p: T; id: string } | null {
  const p = asPayload(value);
  const id = p && text(p, 'transfer_id');
  return p && id ? { p, id } : null;
}
