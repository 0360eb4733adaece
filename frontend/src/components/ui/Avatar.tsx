import { cva } from 'class-variance-authority';
import { classNames } from '../../lib/classNames';
import { initials } from '../../lib/format';

export const avatarVariants = cva(
  'inline-flex shrink-0 select-none items-center justify-center rounded-full bg-linear-to-br from-orange-400 to-orange-600 font-medium text-white ring-2 ring-surface',
  {
    variants: {
      size: {
        sm: 'size-7 text-xs',
        md: 'size-9 text-sm',
        lg: 'size-11 text-base',
      },
    },
    defaultVariants: { size: 'md' },
  },
);

export interface AvatarProps {
  name: string;
  size?: 'sm' | 'md' | 'lg';
  className?: string;
}

export function Avatar({ name, size = 'md', className }: AvatarProps) {
  return (
    <span className={classNames(avatarVariants({ size }), className)} role="img" aria-label={name}>
      {initials(name)}
    </span>
  );
}
