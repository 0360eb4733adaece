import type { InputHTMLAttributes } from 'react';
import { classNames } from '../../lib/classNames';

export interface InputProps extends InputHTMLAttributes<HTMLInputElement> {
  label?: string;
  id: string;
}

/** A labelled text field; the label is bound to the field by `id`. */
export function Input({ label, id, className, ...props }: InputProps) {
  return (
    <div className="flex flex-col gap-1.5">
      {label !== undefined && (
        <label htmlFor={id} className="text-sm font-medium text-gray-700">
          {label}
        </label>
      )}
      <input
        id={id}
        className={classNames(
          'h-9 w-full rounded-md border border-gray-200 bg-surface px-3 text-sm text-gray-900 transition-colors placeholder:text-muted hover:border-gray-300 focus:border-accent-dark disabled:cursor-not-allowed disabled:opacity-50',
          className,
        )}
        {...props}
      />
    </div>
  );
}
