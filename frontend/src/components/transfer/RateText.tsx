import { formatSpeed, formatTimeLeft } from '../../lib/formatSpeed';

/** The speed of a transfer and, while it runs and a speed is known, the time left. */
export function RateText({ speedBps, secondsLeft }: { speedBps: number; secondsLeft?: number }) {
  return (
    <span className="shrink-0 tabular-nums">
      {formatSpeed(speedBps)}
      {secondsLeft !== undefined && ` · ${formatTimeLeft(secondsLeft)}`}
    </span>
  );
}
