// Reading backend event payloads, which arrive as whatever JSON the process emitted.

export type Payload = Record<string, unknown>;

export function asPayload(value: unknown): Payload | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Payload)
    : null;
}

export function text(p: Payload, key: string): string | undefined {
  const v = p[key];
  return typeof v === 'string' ? v : undefined;
}

export function num(p: Payload, key: string): number | undefined {
  const v = p[key];
  return typeof v === 'number' && Number.isFinite(v) ? v : undefined;
}

/** The payload's non-empty `transfer_id`, or nothing: the guard of the transfer handlers. */
export function transferId(value: unknown): { p: Payload; id: string } | null {
  const p = asPayload(value);
  const id = p && text(p, 'transfer_id');
  return p && id ? { p, id } : null;
}
