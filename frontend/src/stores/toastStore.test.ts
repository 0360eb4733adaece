import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetStores } from '../test/resetStores';
import { useToastStore } from './toastStore';

const toasts = () => useToastStore.getState().toasts;

beforeEach(() => {
  resetStores();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('toastStore', () => {
  it('numbers toasts for the page, and the count survives a reset of the state', () => {
    const { add } = useToastStore.getState();
    add({ type: 'info', message: 'a' });
    add({ type: 'error', message: 'b' });
    const [first, second] = toasts();
    const n = Number(first.id.replace('toast-', ''));
    expect(first).toEqual({ id: `toast-${n}`, type: 'info', message: 'a' });
    expect(second.id).toBe(`toast-${n + 1}`);
    resetStores();
    add({ type: 'info', message: 'c' });
    expect(toasts()[0].id).toBe(`toast-${n + 2}`);
  });

  it('five toasts added within a second leave one by one, 4 seconds after each was added', () => {
    const { add } = useToastStore.getState();
    for (let i = 0; i < 5; i++) {
      add({ type: 'success', message: `m${i}` });
      vi.advanceTimersByTime(200);
    }
    expect(toasts().map((t) => t.message)).toEqual(['m0', 'm1', 'm2', 'm3', 'm4']);
    vi.advanceTimersByTime(4000 - 1000 - 1); // 1 ms before the first expires
    expect(toasts()).toHaveLength(5);
    vi.advanceTimersByTime(1);
    expect(toasts().map((t) => t.message)).toEqual(['m1', 'm2', 'm3', 'm4']);
    vi.advanceTimersByTime(200);
    expect(toasts().map((t) => t.message)).toEqual(['m2', 'm3', 'm4']);
    vi.advanceTimersByTime(600);
    expect(toasts()).toEqual([]);
  });

  it('a given duration is used; a toast closed early leaves its timer harmless', () => {
    const { add, remove } = useToastStore.getState();
    add({ type: 'warning', message: 'short', duration: 500 });
    add({ type: 'info', message: 'closed' });
    remove(toasts()[1].id);
    expect(toasts().map((t) => t.message)).toEqual(['short']);
    vi.advanceTimersByTime(500);
    expect(toasts()).toEqual([]);
    add({ type: 'info', message: 'later' });
    vi.advanceTimersByTime(3600);
    expect(toasts().map((t) => t.message)).toEqual(['later']);
  });
});
