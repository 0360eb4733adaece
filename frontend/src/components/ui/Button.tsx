import { forwardRef, type ButtonHTMLAttributes } from 'react';
import { cva, type VariantProps } from 'class-variance-authority';
import { classNames } from '../../lib/classNames';

// Every button of the page. The keyboard focus outline is the page's one focus style (index.css),
// so no variant draws a ring of its own.
export const buttonVariants = cva(
  'inline-flex shrink-0 cursor-pointer items-center justify-center gap-2 whitespace-nowrap rounded-md text-sm font-medium transition-colors duration-150 disabled:pointer-events-none disabled:opacity-50',
  {
    variants: {
      variant: {
        /** The main action: white on the accent fill. */
        default: 'bg-accent-fill text-white shadow-sm hover:bg-accent-fill-hover',
        outline: 'border border-gray-200 bg-surface text-gray-700 hover:border-gray-300 hover:bg-gray-50',
        /** No frame until hovered: toolbar icons, menu entries, rows that open something. */
        ghost: 'text-gray-600 hover:bg-gray-100 hover:text-gray-900',
        link: 'text-accent-dark underline-offset-2 hover:underline',
        /** Takes something back for good ("Yes, cancel"). */
        destructive: 'bg-danger-fill text-white shadow-sm hover:bg-danger-fill-hover',
        /** A destructive action offered beside others ("Cancel" on a card). */
        'destructive-outline': 'border border-red-200 bg-surface text-red-700 hover:bg-red-50',
      },
      size: {
        default: 'h-9 px-4',
        sm: 'h-7 gap-1 px-2.5 text-xs',
        lg: 'h-10 w-full rounded-lg px-4',
        icon: 'size-9 p-0',
        'icon-sm': 'size-7 p-0',
        /** As tall as its content: list rows and tiles that are one big button. */
        row: 'h-auto justify-start whitespace-normal p-3 text-left font-normal',
        /** Text in a line of text. */
        inline: 'h-auto p-0',
      },
    },
    defaultVariants: { variant: 'default', size: 'default' },
  },
);

export type ButtonProps = ButtonHTMLAttributes<HTMLButtonElement> & VariantProps<typeof buttonVariants>;

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { className, variant, size, type = 'button', ...props },
  ref,
) {
  return (
    <button ref={ref} type={type} className={classNames(buttonVariants({ variant, size, className }))} {...props} />
  );
});
