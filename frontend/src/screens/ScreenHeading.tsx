import { forwardRef, type ReactNode } from 'react';

/**
 * A screen's title and grey subtitle. The title can take the focus from a script (never by Tab),
 * for when the control that had it goes away and nothing nearer is left.
 */
export const ScreenHeading = forwardRef<HTMLHeadingElement, { title: string; subtitle: ReactNode }>(
  function ScreenHeading({ title, subtitle }, ref) {
    return (
      <div>
        <h1 ref={ref} tabIndex={-1} className="text-2xl font-bold text-gray-900">
          {title}
        </h1>
        <p className="mt-1 text-sm text-gray-500">{subtitle}</p>
      </div>
    );
  },
);
