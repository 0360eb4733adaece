import { useEffect, useReducer, useRef } from 'react';
import { secondsLeft } from './transferRate';

/** How long a speed the process reported stays shown without a new byte count. */
export const staleAfterMs = 3000;
const tickMs = 1000;

/**
 * The speed the process measured for a transfer (`speedBps`, with `bytes` of `total` done),
 * while `running`. The process reports only when bytes move, so a speed with no new count for
 * `staleAfterMs` is a stall and reads as 0; a timer keeps checking while it runs.
 */
export function useLedgerRate(speedBps: number, bytes: number, total: number, running: boolean) {
  const lastMove = useRef({ bytes, at: performance.now() });
  const [, tick] = useReducer((n: number) => n + 1, 0);
  const now = performance.now();
  if (lastMove.current.bytes !== bytes) lastMove.current = { bytes, at: now };

  useEffect(() => {
    if (!running) return;
    const timer = setInterval(tick, tickMs);
    return () => clearInterval(timer);
  }, [running]);

  if (!running) return { speedBps: 0 };
  const shown = now - lastMove.current.at > staleAfterMs ? 0 : Math.max(0, speedBps);
  return { speedBps: shown, secondsLeft: secondsLeft(total - bytes, shown) };
}
