import { describe, expect, it } from 'vitest';
import { itemAt, itemOffsets, visibleRange, windowSegments, type Segment } from './windowing';

// Ten items of 10 px, then one of 100 px, then ten of 10 px: 300 px in all.
const sizes = [...Array(10).fill(10), 100, ...Array(10).fill(10)];
const offsets = itemOffsets(sizes.length, (i) => sizes[i]);

/** The item indices a list of segments puts in, and the height it adds up to. */
function summary(segments: Segment[]) {
  let height = 0;
  const shown: number[] = [];
  for (const s of segments) {
    if (s.kind === 'space') height += s.height;
    else {
      shown.push(s.index);
      height += sizes[s.index];
    }
  }
  return { shown, height };
}

describe('windowing arithmetic', () => {
  it('finds the item under a point, clamped to the list', () => {
    const cases: [number, number][] = [
      [-5, 0],
      [0, 0],
      [9.9, 0],
      [10, 1],
      [100, 10],
      [199, 10],
      [200, 11],
      [209, 11],
      [299, 20],
      [10_000, 20],
    ];
    for (const [y, index] of cases) expect([y, itemAt(offsets, y)]).toEqual([y, index]);
    expect(itemAt(itemOffsets(0, () => 10), 50)).toBe(0);
  });

  it('covers the view with overscan on both sides, inside the list', () => {
    const cases: { top: number; bottom: number; overscan: number; start: number; end: number }[] = [
      { top: 0, bottom: 30, overscan: 0, start: 0, end: 4 },
      { top: 0, bottom: 30, overscan: 2, start: 0, end: 6 },
      { top: 105, bottom: 150, overscan: 1, start: 9, end: 12 },
      // A view above the list (it is further down the screen) starts at its top.
      { top: -500, bottom: -100, overscan: 1, start: 0, end: 2 },
      // A view past its end shows its last items.
      { top: 900, bottom: 1200, overscan: 2, start: 18, end: 21 },
    ];
    for (const c of cases) {
      expect({ ...c, ...visibleRange(offsets, c.top, c.bottom, c.overscan) }).toEqual(c);
    }
    expect(visibleRange(itemOffsets(0, () => 10), 0, 100, 3)).toEqual({ start: 0, end: 0 });
  });

  it('stands spaces in for the items left out, keeping the whole height and the pinned item in its place', () => {
    const cases: { range: [number, number]; pinned?: number; shown: number[] }[] = [
      { range: [0, 21], shown: [...Array(21).keys()] },
      { range: [5, 8], shown: [5, 6, 7] },
      { range: [5, 8], pinned: 2, shown: [2, 5, 6, 7] },
      { range: [5, 8], pinned: 15, shown: [5, 6, 7, 15] },
      { range: [5, 8], pinned: 6, shown: [5, 6, 7] },
      { range: [5, 8], pinned: 4, shown: [4, 5, 6, 7] },
      { range: [5, 8], pinned: 99, shown: [5, 6, 7] },
      { range: [0, 0], pinned: 20, shown: [20] },
    ];
    for (const c of cases) {
      const segments = windowSegments(offsets, { start: c.range[0], end: c.range[1] }, c.pinned);
      expect({ ...c, ...summary(segments) }).toEqual({ ...c, shown: c.shown, height: 300 });
      // No two spaces side by side, none empty, keys unique.
      const spaces = segments.filter((s) => s.kind === 'space');
      expect(spaces.every((s) => s.height > 0)).toBe(true);
      expect(new Set(spaces.map((s) => s.key)).size).toBe(spaces.length);
      segments.forEach((s, i) => {
        if (s.kind === 'space') expect(segments[i + 1]?.kind).not.toBe('space');
      });
    }
  });
});
