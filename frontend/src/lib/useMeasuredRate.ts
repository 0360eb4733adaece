import { useEffect, useReducer, useRef } from 'react';
import { rateOver, secondsLeft, trimSamples, type RateSample } from './transferRate';

/** How often a running transfer's speed is recomputed when no new progress arrives. */
const tickMs = 1000;

export interface MeasuredRate {
  speedBps: number;
  /** Undefined when nothing runs or no speed is known yet. */
  secondsLeft?: number;
}

/**
 * The speed of a transfer whose byte count is `bytes` out of `total`, measured over the last
 * two seconds, while `running`. A timer keeps the figure falling during a stall.
 */
export function useMeasuredRate(bytes: number, total: number, running: boolean): MeasuredRate {
  const samples = useRef<RateSample[]>([]);
  const [, tick] = useReducer((n: number) => n + 1, 0);

  const now = performance.now();
  const last = samples.current[samples.current.length - 1];
  if (!running) samples.current = [];
  else if (!last || last.bytes !== bytes) {
    samples.current = trimSamples([...samples.current, { at: now, bytes }], now);
  }

  useEffect(() => {
    if (!running) return;
    const timer = setInterval(tick, tickMs);
    return () => clearInterval(timer);
  }, [running]);

  if (!running) return { speedBps: 0 };
  const speedBps = rateOver(samples.current, now);
  return { speedBps, secondsLeft: secondsLeft(total - bytes, speedBps) };
}
