import { MotionGlobalConfig } from 'framer-motion';
import { afterEach, describe, expect, it } from 'vitest';
import { followReducedMotion } from './motion';

/** A stand-in for the window's media query list, whose answer the test changes. */
function fakeWindow(reduce: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: reduce,
    addEventListener: (_: string, f: () => void) => listeners.add(f),
    removeEventListener: (_: string, f: () => void) => listeners.delete(f),
  };
  return {
    window: { matchMedia: () => query } as unknown as Pick<Window, 'matchMedia'>,
    change(to: boolean) {
      query.matches = to;
      listeners.forEach((f) => f());
    },
    listening: () => listeners.size,
  };
}

describe('followReducedMotion', () => {
  afterEach(() => {
    MotionGlobalConfig.instantAnimations = false;
  });

  it('makes animations instant while reduced motion is asked for, and follows changes', () => {
    const fake = fakeWindow(true);
    const stop = followReducedMotion(fake.window);
    expect(MotionGlobalConfig.instantAnimations).toBe(true);
    fake.change(false);
    expect(MotionGlobalConfig.instantAnimations).toBe(false);
    fake.change(true);
    expect(MotionGlobalConfig.instantAnimations).toBe(true);
    stop();
    expect(fake.listening()).toBe(0);
  });

  it('does nothing without a media query to ask', () => {
    expect(() => followReducedMotion({} as Pick<Window, 'matchMedia'>)()).not.toThrow();
    expect(MotionGlobalConfig.instantAnimations).toBe(false);
  });
});
