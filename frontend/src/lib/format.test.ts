import { describe, expect, it } from 'vitest';
import { classNames } from './classNames';
import { formatBytes, initials, timeAgo } from './format';

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [1, '1 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    // The unit is chosen before rounding.
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [5 * 1024 ** 3, '5.0 GB'],
    [1024 ** 4, '1.0 TB'],
    // Beyond the last unit the number keeps growing in TB.
    [1024 ** 5, '1024.0 TB'],
  ])('%d bytes read %s', (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });
});

describe('timeAgo', () => {
  const now = new Date('2026-03-10T12:00:00Z');
  const before = (ms: number) => new Date(now.getTime() - ms).toISOString();
  const minute = 60_000;
  const hour = 60 * minute;
  const day = 24 * hour;

  it.each([
    ['59 seconds', before(59_000), 'Just now'],
    ['a time in the future', before(-5 * minute), 'Just now'],
    ['1 minute', before(minute), '1m ago'],
    ['5 minutes', before(5 * minute), '5m ago'],
    ['59 minutes 59 seconds', before(hour - 1000), '59m ago'],
    ['60 minutes', before(hour), '1h ago'],
    ['3 hours', before(3 * hour + 10 * minute), '3h ago'],
    ['23 hours 59 minutes', before(day - minute), '23h ago'],
    ['2 days', before(2 * day), '2d ago'],
    ['6 days 23 hours', before(7 * day - hour), '6d ago'],
  ])('%s ago reads as expected', (_, t, text) => {
    expect(timeAgo(t, now)).toBe(text);
  });

  it('shows the local date from 7 days on', () => {
    const t = before(7 * day);
    expect(timeAgo(t, now)).toBe(new Date(t).toLocaleDateString());
  });
});

describe('initials', () => {
  it.each([
    ['blue fox', 'BF'],
    ['blue fox jumps', 'BF'],
    ['fox', 'F'],
    ['  spaced   out  ', 'SO'],
    ['User', 'U'],
    ['élan vital', 'ÉV'],
    ['', ''],
  ])('%j gives %j', (name, text) => {
    expect(initials(name)).toBe(text);
  });
});

describe('classNames', () => {
  it.each([
    [['a', false, null, undefined, '', 'b'], 'a b'],
    [['px-2 py-1', 'px-4'], 'py-1 px-4'],
    [['text-gray-500', { 'text-accent': true }], 'text-accent'],
    [['rounded-md', 'rounded-sm'], 'rounded-sm'],
  ])('%j joins to %j', (input, text) => {
    expect(classNames(...input)).toBe(text);
  });
});
