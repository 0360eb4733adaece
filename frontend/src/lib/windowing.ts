// The arithmetic of a windowed list: which items of a long list to put in the page for the part
// of it the user can see, and how tall the space standing in for the others is. No DOM here.

/** Lists longer than this are windowed; shorter ones render every item. */
export const windowThreshold = 100;

/** `offsets[i]` is where item i starts (offsets[count] is the list's height). */
export function itemOffsets(count: number, sizeOf: (index: number) => number): Float64Array {
  const offsets = new Float64Array(count + 1);
  for (let i = 0; i < count; i++) offsets[i + 1] = offsets[i] + sizeOf(i);
  return offsets;
}

/** The item under `y` (clamped to the list). */
export function itemAt(offsets: Float64Array, y: number): number {
  const count = offsets.length - 1;
  if (count <= 0) return 0;
  let lo = 0;
  let hi = count - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (offsets[mid] <= y) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** Items [start, end) cover the view from `top` to `bottom` (list coordinates), `overscan` more on each side. */
export function visibleRange(offsets: Float64Array, top: number, bottom: number, overscan: number) {
  const count = offsets.length - 1;
  if (count <= 0) return { start: 0, end: 0 };
  const first = itemAt(offsets, Math.max(0, top));
  const last = itemAt(offsets, Math.max(0, bottom));
  return { start: Math.max(0, first - overscan), end: Math.min(count, last + 1 + overscan) };
}

export type Segment = { kind: 'item'; index: number } | { kind: 'space'; height: number; key: string };

/**
 * What the list holds, top to bottom: spaces for the items left out and the items of
 * [start, end); `pinned` (the item holding the keyboard focus) is kept in even outside it, at its
 * own place, so the focus never falls out of the page when it scrolls away.
 */
export function windowSegments(
  offsets: Float64Array,
  range: { start: number; end: number },
  pinned?: number,
): Segment[] {
  const count = offsets.length - 1;
  const { start, end } = range;
  const shown: number[] = [];
  const keepPinned = pinned !== undefined && pinned >= 0 && pinned < count && (pinned < start || pinned >= end);
  if (keepPinned && pinned < start) shown.push(pinned);
  for (let i = start; i < end; i++) shown.push(i);
  if (keepPinned && pinned >= end) shown.push(pinned);

  const segments: Segment[] = [];
  let at = 0;
  for (const index of shown) {
    if (offsets[index] > offsets[at]) segments.push({ kind: 'space', height: offsets[index] - offsets[at], key: `space-${at}` });
    segments.push({ kind: 'item', index });
    at = index + 1;
  }
  if (offsets[count] > offsets[at]) segments.push({ kind: 'space', height: offsets[count] - offsets[at], key: `space-${at}` });
  return segments;
}
