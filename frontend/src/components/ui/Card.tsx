import { forwardRef, type HTMLAttributes } from 'react';
import { classNames } from '../../lib/classNames';

export type CardProps = HTMLAttributes<HTMLDivElement>;

/** A white panel with the card shadow, which grows on hover. */
export const Card = forwardRef<HTMLDivElement, CardProps>(function Card({ className, ...props }, ref) {
  return (
    <div
      ref={ref}
      className={classNames(
        'rounded-lg border border-gray-200 bg-surface shadow-card transition-shadow duration-200 hover:shadow-card-hover',
        className,
      )}
      {...props}
    />
  );
});
