import type { ReactNode } from 'react';
import { scrollRootAttribute } from '../ui/WindowedList';

/**
 * The frame's main area, which scrolls by itself under the header. It is a tab stop of its own,
 * so a keyboard user can scroll a screen whose content has nothing focusable in it (the history
 * list, for one); its focus ring is drawn inside, where the header and sidebar cannot hide it.
 */
export function MainArea({ children }: { children: ReactNode }) {
  return (
    <main
      {...{ [scrollRootAttribute]: '' }}
      tabIndex={0}
      className="flex-1 overflow-y-auto px-4 py-6 focus-visible:outline-offset-[-2px] lg:px-6"
    >
      {children}
    </main>
  );
}
