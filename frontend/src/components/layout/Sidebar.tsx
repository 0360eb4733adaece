import { useEffect, useRef } from 'react';
import { AnimatePresence, motion } from 'framer-motion';
import { ChevronLeft, ChevronRight, Send } from 'lucide-react';
import { classNames } from '../../lib/classNames';
import { focusablesIn, nextInCycle } from '../../lib/focus';
import { backdropMotion, drawerMotion } from '../../lib/motion';
import { useContactsStore } from '../../stores/contactsStore';
import { useNavigationStore } from '../../stores/navigationStore';
import { Button } from '../ui/Button';
import { sidebarEntries } from './sidebarEntries';

export interface SidebarProps {
  collapsed: boolean;
  mobileOpen: boolean;
  onToggleCollapsed: () => void;
  onCloseMobile: () => void;
}

/**
 * An entry's accessible name: its label, and the count of its badge when one shows, so that a
 * screen reader or voice control hears and uses what the eye sees ("Incoming, 3 new").
 */
export function entryName(label: string, count: number | null): string {
  return count === null ? label : `${label}, ${count} new`;
}

/** The navigation column: fixed from 1024 px, a drawer below that while `mobileOpen`. */
export function Sidebar({ collapsed, mobileOpen, onToggleCollapsed, onCloseMobile }: SidebarProps) {
  const drawer = useRef<HTMLDivElement>(null);
  const close = useRef(onCloseMobile);
  close.current = onCloseMobile;

  // The open drawer takes the keyboard focus (the marked entry, else the first one) and keeps it,
  // Escape closes it, and the focus goes back to where it was (the menu button) once it is closed.
  useEffect(() => {
    if (!mobileOpen) return;
    const before = document.activeElement as HTMLElement | null;
    const first = drawer.current?.querySelector<HTMLElement>('nav button');
    (drawer.current?.querySelector<HTMLElement>('[aria-current="page"]') ?? first)?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close.current();
      // Not while the window is wide enough to hide the drawer (it was widened with it open).
      if (e.key !== 'Tab' || !drawer.current || drawer.current.checkVisibility?.() === false) return;
      // Tab goes round within the drawer, as the page behind it is out of reach while it is open.
      const next = nextInCycle(focusablesIn(drawer.current), document.activeElement, e.shiftKey);
      if (!next) return;
      e.preventDefault();
      next.focus();
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      if (before && document.contains(before)) before.focus();
    };
  }, [mobileOpen]);

  return (
    <>
      <aside
        data-testid="sidebar"
        className={classNames(
          'fixed inset-y-0 left-0 z-30 hidden flex-col border-r border-gray-200 bg-surface transition-[width] duration-200 lg:flex',
          collapsed ? 'w-[72px]' : 'w-60',
        )}
      >
        <SidebarContent
          collapsed={collapsed}
          onToggleCollapsed={onToggleCollapsed}
          onCloseMobile={onCloseMobile}
        />
      </aside>
      <AnimatePresence>
        {mobileOpen && (
          <div className="lg:hidden" key="drawer">
            <motion.div
              {...backdropMotion}
              data-testid="drawer-backdrop"
              className="fixed inset-0 z-40 bg-black/30"
              onClick={onCloseMobile}
            />
            <motion.div
              {...drawerMotion}
              ref={drawer}
              data-testid="drawer"
              role="dialog"
              aria-modal="true"
              aria-label="Navigation"
              className="fixed inset-y-0 left-0 z-50 flex w-60 flex-col border-r border-gray-200 bg-surface"
            >
              <SidebarContent
                collapsed={false}
                onToggleCollapsed={onToggleCollapsed}
                onCloseMobile={onCloseMobile}
              />
            </motion.div>
          </div>
        )}
      </AnimatePresence>
    </>
  );
}

interface SidebarContentProps {
  collapsed: boolean;
  onToggleCollapsed: () => void;
  onCloseMobile: () => void;
}

function SidebarContent({ collapsed, onToggleCollapsed, onCloseMobile }: SidebarContentProps) {
  const page = useNavigationStore((s) => s.page);
  const navigate = useNavigationStore((s) => s.navigate);
  const pending = useContactsStore((s) => s.pendingRequests.length);

  return (
    <div className="flex h-full flex-col">
      <Button
        variant="ghost"
        onClick={() => navigate('dashboard')}
        className="h-14 justify-start gap-3 rounded-none px-5 text-left font-normal hover:bg-transparent"
      >
        <span className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-linear-to-br from-orange-500 to-orange-600 shadow-sm">
          <Send size={16} className="text-white" aria-hidden />
        </span>
        {collapsed ? (
          <span className="sr-only">Tamrok, go to the dashboard</span>
        ) : (
          <span className="flex flex-col">
            <span className="text-sm font-semibold text-gray-900">Tamrok</span>
            <span className="flex items-center gap-1 text-[10px] text-muted">
              <span className="size-1.5 animate-pulse-dot rounded-full bg-emerald-500" aria-hidden />
              Ready
              <span className="sr-only">, go to the dashboard</span>
            </span>
          </span>
        )}
      </Button>

      <nav aria-label="Main" className="flex flex-1 flex-col gap-1 overflow-y-auto px-3 py-2">
        {sidebarEntries.map((entry) => {
          const marked = entry.page === page;
          const Icon = entry.icon;
          const badge = entry.countsPendingRequests && pending > 0 ? pending : null;
          return (
            <Button
              key={entry.page}
              variant="ghost"
              title={collapsed ? entryName(entry.label, badge) : undefined}
              aria-current={marked ? 'page' : undefined}
              onClick={() => {
                navigate(entry.page);
                onCloseMobile();
              }}
              className={classNames(
                'h-auto w-full justify-start gap-3 px-3 py-2 font-normal',
                collapsed && 'justify-center',
                marked
                  ? 'bg-accent-light font-medium text-accent-dark hover:bg-accent-light hover:text-accent-dark'
                  : 'text-gray-500 hover:bg-gray-50',
              )}
            >
              <Icon size={18} className={classNames('shrink-0', marked && 'text-accent')} aria-hidden />
              {collapsed ? (
                // Only the icon shows; the name still carries the count.
                <span className="sr-only">{entryName(entry.label, badge)}</span>
              ) : (
                <>
                  {/* With a badge the name is spoken as one phrase; label and count are only seen. */}
                  <span className="flex-1 text-left" aria-hidden={badge !== null || undefined}>
                    {entry.label}
                  </span>
                  {badge !== null && (
                    <>
                      <span
                        aria-hidden
                        className="rounded-sm bg-orange-100 px-1.5 py-0.5 text-[10px] font-semibold text-orange-700"
                      >
                        {badge}
                      </span>
                      <span className="sr-only">{entryName(entry.label, badge)}</span>
                    </>
                  )}
                  {marked && <span className="size-1.5 rounded-full bg-accent" aria-hidden />}
                </>
              )}
            </Button>
          );
        })}
      </nav>

      <div className="border-t border-gray-200 p-3">
        <Button
          variant="ghost"
          aria-label={collapsed ? 'Expand sidebar' : 'Collapse sidebar'}
          onClick={onToggleCollapsed}
          className="h-8 w-full text-gray-500"
        >
          {collapsed ? <ChevronRight size={16} aria-hidden /> : <ChevronLeft size={16} aria-hidden />}
        </Button>
      </div>
    </div>
  );
}
