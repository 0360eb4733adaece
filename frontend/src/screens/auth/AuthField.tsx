import type { InputHTMLAttributes } from 'react';

/** A labelled, required field of the sign-in and registration forms. */
export function AuthField({
  id,
  label,
  ...props
}: InputHTMLAttributes<HTMLInputElement> & { id: string; label: string }) {
  return (
    <div>
      <label htmlFor={id} className="mb-1.5 block text-sm font-medium text-gray-700">
        {label}
      </label>
      <input
        id={id}
        required
        className="h-10 w-full rounded-lg border border-gray-200 bg-surface px-3 text-sm text-gray-900 transition-colors placeholder:text-muted focus:border-accent-dark"
        {...props}
      />
    </div>
  );
}
