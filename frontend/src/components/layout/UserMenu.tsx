import { useEffect, useRef, type KeyboardEvent, type RefObject } from 'react';
import { motion } from 'framer-motion';
import { LogOut, User } from 'lucide-react';
import { popupMotion } from '../../lib/motion';
import { useNavigationStore } from '../../stores/navigationStore';
import { Button } from '../ui/Button';

/** Where the arrow keys, Home and End move within `count` entries from `at`; null for other keys. */
export function menuMove(key: string, at: number, count: number): number | null {
  switch (key) {
    case 'ArrowDown':
      return (at + 1) % count;
    case 'ArrowUp':
      return (at - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

/**
 * The header's account menu, a menu in the ARIA sense: it opens with the focus on its first
 * entry; arrows, Home and End move between entries; Escape closes it and gives the focus back to
 * `anchor`, the button that opened it; Tab closes it and goes on from that button. "Sign out"
 * hands over to `onSignOut`, which may ask first.
 */
export function UserMenu({
  onClose,
  anchor,
  onSignOut,
}: {
  onClose: () => void;
  anchor: RefObject<HTMLElement | null>;
  onSignOut: () => void;
}) {
  const navigate = useNavigationStore((s) => s.navigate);
  const menu = useRef<HTMLDivElement>(null);

  const items = () => Array.from(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []);
  useEffect(() => {
    items()[0]?.focus();
  }, []);

  const closeToAnchor = () => {
    onClose();
    anchor.current?.focus();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      closeToAnchor();
      return;
    }
    if (e.key === 'Tab') {
      // The focus stays on the button, from where Tab goes on as the user expects.
      e.preventDefault();
      closeToAnchor();
      return;
    }
    const list = items();
    const next = menuMove(e.key, list.indexOf(document.activeElement as HTMLElement), list.length);
    if (next === null) return;
    e.preventDefault();
    list[next]?.focus();
  };

  const itemClass = 'w-full justify-start rounded-none px-3 focus-visible:outline-offset-[-2px]';
  return (
    <motion.div
      {...popupMotion}
      ref={menu}
      role="menu"
      aria-label="Account"
      onKeyDown={onKeyDown}
      className="absolute right-0 top-full z-30 mt-2 w-44 overflow-hidden rounded-lg border border-gray-200 bg-surface py-1 shadow-lg"
    >
      <Button
        variant="ghost"
        role="menuitem"
        tabIndex={-1}
        className={itemClass}
        onClick={() => {
          closeToAnchor();
          navigate('profile');
        }}
      >
        <User size={16} aria-hidden />
        Profile
      </Button>
      <Button
        variant="ghost"
        role="menuitem"
        tabIndex={-1}
        className={`${itemClass} text-red-700 hover:bg-red-50 hover:text-red-800`}
        onClick={onSignOut}
      >
        <LogOut size={16} aria-hidden />
        Sign out
      </Button>
    </motion.div>
  );
}
