import { describe, expect, it } from 'vitest';
import { formatSpeed, formatTimeLeft } from './formatSpeed';
import { rateOver, secondsLeft, trimSamples } from './transferRate';

describe('formatSpeed', () => {
  it.each([
    [0, '0 B/s'],
    [512, '512 B/s'],
    [1024, '1.0 KB/s'],
    [1536 * 1024, '1.5 MB/s'],
    [3 * 1024 ** 3, '3.0 GB/s'],
    [2048 * 1024 ** 3, '2048.0 GB/s'],
  ])('%d reads %s', (n, text) => {
    expect(formatSpeed(n)).toBe(text);
  });
});

describe('formatTimeLeft', () => {
  it.each([
    [0, '0s left'],
    [4.2, '5s left'],
    [65, '1m 05s left'],
    [3600 + 600, '1h 10m left'],
  ])('%d seconds read %s', (s, text) => {
    expect(formatTimeLeft(s)).toBe(text);
  });
});

describe('measured rate over a 2 s window', () => {
  it.each([
    { name: 'no samples', samples: [], now: 1000, rate: 0 },
    { name: 'one sample', samples: [{ at: 0, bytes: 100 }], now: 1000, rate: 0 },
    {
      name: 'steady growth',
      samples: [
        { at: 0, bytes: 0 },
        { at: 1000, bytes: 1000 },
        { at: 2000, bytes: 2000 },
      ],
      now: 2000,
      rate: 1000,
    },
    {
      name: 'old samples fall out of the window',
      samples: [
        { at: 0, bytes: 0 },
        { at: 8000, bytes: 100 },
        { at: 9000, bytes: 5100 },
        { at: 10000, bytes: 10100 },
      ],
      now: 10000,
      rate: 5000,
    },
    {
      name: 'a stall longer than the window reads 0',
      samples: [
        { at: 0, bytes: 0 },
        { at: 1000, bytes: 1000 },
      ],
      now: 3500,
      rate: 0,
    },
    {
      name: 'a count that went back reads 0',
      samples: [
        { at: 0, bytes: 500 },
        { at: 1000, bytes: 100 },
      ],
      now: 1000,
      rate: 0,
    },
  ])('$name', ({ samples, now, rate }) => {
    expect(rateOver(samples, now)).toBeCloseTo(rate);
  });

  it('keeps the newest sample before the window as the growth baseline', () => {
    const kept = trimSamples(
      [
        { at: 0, bytes: 0 },
        { at: 500, bytes: 10 },
        { at: 2600, bytes: 20 },
      ],
      3000,
    );
    expect(kept.map((s) => s.at)).toEqual([500, 2600]);
  });

  it('time left needs a speed and something left', () => {
    expect(secondsLeft(1000, 500)).toBe(2);
    expect(secondsLeft(1000, 0)).toBeUndefined();
    expect(secondsLeft(0, 500)).toBeUndefined();
  });
});
