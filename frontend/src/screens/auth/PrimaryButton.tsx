import type { ButtonHTMLAttributes } from 'react';
import { Button } from '../../components/ui/Button';
import { Spinner } from '../../components/ui/Spinner';

/** The full-width submit button of the sign-in forms; a spinner replaces its text while busy. */
export function PrimaryButton({
  busy,
  children,
  ...props
}: ButtonHTMLAttributes<HTMLButtonElement> & { busy: boolean }) {
  return (
    <Button type="submit" size="lg" {...props}>
      {busy ? <Spinner size={16} /> : children}
    </Button>
  );
}
