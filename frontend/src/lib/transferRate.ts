// Measured transfer speed: the bytes moved over a sliding window of about two seconds. The
// progress events carry no speed, so the page derives it from how fast the byte count grows.

export interface RateSample {
  /** Milliseconds, from any monotonic clock. */
  at: number;
  bytes: number;
}

export const rateWindowMs = 2000;

/**
 * Drops the samples no longer needed for the window ending at `now`: every sample inside the
 * window is kept, plus the newest one before it, which is where the window's growth starts.
 */
export function trimSamples(samples: RateSample[], now: number, windowMs = rateWindowMs): RateSample[] {
  const start = now - windowMs;
  let firstInside = samples.findIndex((s) => s.at >= start);
  if (firstInside < 0) firstInside = samples.length;
  return samples.slice(Math.max(0, firstInside - 1));
}

/**
 * Bytes per second over the window ending at `now`. The count at the window's start is read off
 * the line between the samples around it, so growth from before the window does not count. With
 * no sample inside the window (a stall) the speed is 0; a count that went backwards also reads 0.
 */
export function rateOver(samples: RateSample[], now: number, windowMs = rateWindowMs): number {
  const start = now - windowMs;
  const kept = trimSamples(samples, now, windowMs);
  if (kept.length < 2) return 0;
  const last = kept[kept.length - 1];
  if (last.at < start) return 0;
  let from = kept[0];
  if (from.at < start) {
    const next = kept[1];
    const share = (start - from.at) / (next.at - from.at);
    from = { at: start, bytes: from.bytes + (next.bytes - from.bytes) * share };
  }
  const grown = last.bytes - from.bytes;
  const elapsed = now - from.at;
  return grown > 0 && elapsed > 0 ? (grown * 1000) / elapsed : 0;
}

/** Seconds until `remaining` bytes are through at `bytesPerSecond`; undefined without a speed. */
export function secondsLeft(remaining: number, bytesPerSecond: number): number | undefined {
  if (bytesPerSecond <= 0 || remaining <= 0) return undefined;
  return remaining / bytesPerSecond;
}
