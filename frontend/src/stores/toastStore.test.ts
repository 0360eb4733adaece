import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetStores } from '../test/resetStores';
import { shownToasts, useToastStore } from './toastStore';

const toasts = () => useToastStore.getState().toasts;
const messages = () => toasts().map((t) => t.message);
const shown = () => shownToasts(toasts()).shown.map((t) => t.message);

beforeEach(() => {
  resetStores();
  vi.useFakeTimers();
});
afterEach(() => {
  resetStores();
  vi.useRealTimers();
});

describe('toastStore', () => {
  it('numbers toasts for the page, and the count survives a reset of the state', () => {
    const { add } = useToastStore.getState();
    const a = add({ type: 'info', message: 'a' });
    add({ type: 'error', message: 'b' });
    const [first, second] = toasts();
    const n = Number(first.id.replace('toast-', ''));
    expect(first).toEqual({ id: `toast-${n}`, type: 'info', message: 'a' });
    expect(a).toBe(first.id);
    expect(second.id).toBe(`toast-${n + 1}`);
    resetStores();
    add({ type: 'info', message: 'c' });
    expect(toasts()[0].id).toBe(`toast-${n + 2}`);
  });

  it('shows the newest three and folds the older ones; a folded toast waits with its clock stopped', () => {
    const { add } = useToastStore.getState();
    for (let i = 0; i < 5; i++) add({ type: 'success', message: `m${i}` });
    expect(shownToasts(toasts())).toMatchObject({ folded: 2 });
    expect(shown()).toEqual(['m2', 'm3', 'm4']);
    // The three on screen go after 4 s; then the two that waited get their own 4 s.
    vi.advanceTimersByTime(3999);
    expect(messages()).toEqual(['m0', 'm1', 'm2', 'm3', 'm4']);
    vi.advanceTimersByTime(1);
    expect(messages()).toEqual(['m0', 'm1']);
    vi.advanceTimersByTime(3999);
    expect(messages()).toEqual(['m0', 'm1']);
    vi.advanceTimersByTime(1);
    expect(messages()).toEqual([]);
  });

  it('an error stays until it is removed, and takes a place on screen while it does', () => {
    const { add, remove } = useToastStore.getState();
    const error = add({ type: 'error', message: 'upload failed' });
    add({ type: 'info', message: 'i1' });
    vi.advanceTimersByTime(60_000);
    expect(messages()).toEqual(['upload failed']);
    for (let i = 2; i <= 4; i++) add({ type: 'info', message: `i${i}` });
    expect(shown()).toEqual(['i2', 'i3', 'i4']);
    vi.advanceTimersByTime(4000);
    expect(shown()).toEqual(['upload failed']);
    remove(error);
    expect(messages()).toEqual([]);
  });

  it('while held no clock runs, and each goes on with the time it had left', () => {
    const { add, hold } = useToastStore.getState();
    add({ type: 'info', message: 'first' });
    vi.advanceTimersByTime(3000);
    add({ type: 'warning', message: 'second', duration: 2000 });
    hold(true);
    vi.advanceTimersByTime(60_000);
    expect(messages()).toEqual(['first', 'second']);
    hold(false);
    vi.advanceTimersByTime(999);
    expect(messages()).toEqual(['first', 'second']);
    vi.advanceTimersByTime(1);
    expect(messages()).toEqual(['second']);
    vi.advanceTimersByTime(1000);
    expect(messages()).toEqual([]);
  });

  it('a toast closed early, or cleared by a reset, leaves no timer behind', () => {
    const { add, remove } = useToastStore.getState();
    add({ type: 'info', message: 'closed' });
    remove(toasts()[0].id);
    add({ type: 'info', message: 'reset away' });
    useToastStore.setState({ toasts: [] });
    expect(vi.getTimerCount()).toBe(0);
    add({ type: 'info', message: 'later' });
    vi.advanceTimersByTime(3999);
    expect(messages()).toEqual(['later']);
  });
});
