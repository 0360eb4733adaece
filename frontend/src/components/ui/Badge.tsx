import type { HTMLAttributes } from 'react';
import { cva, type VariantProps } from 'class-variance-authority';
import { classNames } from '../../lib/classNames';

export const badgeVariants = cva('inline-flex items-center rounded-sm font-medium', {
  variants: {
    variant: {
      default: 'bg-gray-100 text-gray-700',
      success: 'border border-emerald-200 bg-emerald-50 text-emerald-700',
      warning: 'border border-amber-200 bg-amber-50 text-amber-700',
      error: 'border border-red-200 bg-red-50 text-red-700',
      info: 'border border-sky-200 bg-sky-50 text-sky-700',
      outline: 'border border-gray-200 text-gray-600',
    },
    size: {
      sm: 'px-1.5 py-0.5 text-[10px]',
    },
  },
  defaultVariants: { variant: 'default', size: 'sm' },
});

export type BadgeProps = HTMLAttributes<HTMLSpanElement> & VariantProps<typeof badgeVariants>;

export function Badge({ className, variant, size, ...props }: BadgeProps) {
  return <span className={classNames(badgeVariants({ variant, size }), className)} {...props} />;
}
