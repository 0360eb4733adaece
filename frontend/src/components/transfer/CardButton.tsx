import type { ButtonHTMLAttributes } from 'react';
import { cva, type VariantProps } from 'class-variance-authority';
import { classNames } from '../../lib/classNames';

export const cardButtonVariants = cva(
  'inline-flex items-center gap-1 rounded-lg border px-2.5 py-1 text-xs font-medium transition-colors focus-visible:outline-2 disabled:pointer-events-none disabled:opacity-50',
  {
    variants: {
      tone: {
        danger: 'border-red-200 text-red-700 hover:bg-red-50 focus-visible:outline-red-500',
        neutral: 'border-gray-200 text-gray-700 hover:bg-gray-50 focus-visible:outline-accent',
        primary:
          'border-accent-dark bg-accent-dark text-white hover:bg-orange-800 focus-visible:outline-offset-2 focus-visible:outline-accent',
      },
    },
    defaultVariants: { tone: 'neutral' },
  },
);

export type CardButtonProps = ButtonHTMLAttributes<HTMLButtonElement> &
  VariantProps<typeof cardButtonVariants>;

/**
 * The small outlined buttons of the transfer cards ("Retry", "Pause", "Resume"...). Callers give
 * an `aria-label` that names what the button does to what ("Pause report.pdf"), since several
 * cards show the same word.
 */
export function CardButton({ className, tone, type = 'button', ...props }: CardButtonProps) {
  return <button type={type} className={classNames(cardButtonVariants({ tone }), className)} {...props} />;
}
