import { LoaderCircle } from 'lucide-react';
import { classNames } from '../../lib/classNames';

/** The page's one spinner: the circle icon turning once a second. */
export function Spinner({ size = 16, className }: { size?: number; className?: string }) {
  return (
    <LoaderCircle
      size={size}
      className={classNames('animate-spin', className)}
      aria-label="Loading"
      role="status"
    />
  );
}
