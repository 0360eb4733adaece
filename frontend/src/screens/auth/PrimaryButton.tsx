import type { ButtonHTMLAttributes } from 'react';
import { Spinner } from '../../components/ui/Spinner';

/** The full-width submit button of the sign-in forms; a spinner replaces its text while busy. */
export function PrimaryButton({
  busy,
  children,
  ...props
}: ButtonHTMLAttributes<HTMLButtonElement> & { busy: boolean }) {
  return (
    <button
      type="submit"
      className="flex h-10 w-full items-center justify-center rounded-lg bg-linear-to-r from-orange-500 to-orange-600 text-sm font-medium text-white transition-colors hover:from-orange-600 hover:to-orange-700 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent disabled:opacity-50"
      {...props}
    >
      {busy ? <Spinner size={16} /> : children}
    </button>
  );
}
