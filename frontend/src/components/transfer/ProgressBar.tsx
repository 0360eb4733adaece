import { classNames } from '../../lib/classNames';

/** A rounded track with the orange fill as wide as `percent` (at most the whole track). */
export function ProgressBar({
  percent,
  className,
  label,
}: {
  percent: number;
  className?: string;
  label?: string;
}) {
  const width = Math.min(100, Math.max(0, percent));
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(width)}
      className={classNames('h-2 w-full overflow-hidden rounded-full bg-gray-200', className)}
    >
      <div
        className="h-full rounded-full bg-linear-to-r from-orange-500 to-orange-600 transition-[width] duration-300"
        style={{ width: `${width}%` }}
      />
    </div>
  );
}
