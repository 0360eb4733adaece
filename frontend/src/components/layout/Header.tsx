import { useEffect, useRef, useState } from 'react';
import { AnimatePresence } from 'framer-motion';
import { Bell, ChevronDown, Menu } from 'lucide-react';
import { useAuthStore } from '../../stores/authStore';
import { useNavigationStore } from '../../stores/navigationStore';
import { runningCount, signOutQuestion, useTransferLedgerStore } from '../../stores/transferLedgerStore';
import { useNotificationStore } from '../../stores/notificationStore';
import { Avatar } from '../ui/Avatar';
import { Button } from '../ui/Button';
import { NotificationPopup } from './NotificationPopup';
import { SignOutDialog } from './SignOutDialog';
import { UserMenu } from './UserMenu';

/** The bell's count: the number, or "9+" above nine. */
export function bellCount(unread: number): string {
  return unread > 9 ? '9+' : String(unread);
}

/** The bell's accessible name: what it opens, and the count it shows. */
export function bellName(unread: number): string {
  return unread > 0 ? `Notifications, ${bellCount(unread)} unread` : 'Notifications';
}

export function Header({ onMenuClick }: { onMenuClick: () => void }) {
  const username = useAuthStore((s) => s.profile?.username);
  const unread = useNotificationStore((s) => s.unread);
  const popupOpen = useNotificationStore((s) => s.popupOpen);
  const togglePopup = useNotificationStore((s) => s.togglePopup);
  const [menuOpen, setMenuOpen] = useState(false);
  const menuButton = useRef<HTMLButtonElement>(null);
  const bell = useRef<HTMLButtonElement>(null);
  const [signOutAsked, setSignOutAsked] = useState<string | null>(null);

  const signOut = async () => {
    await useAuthStore.getState().logout().catch(() => undefined);
    useNavigationStore.getState().navigate('login');
  };
  // With uploads or downloads running the user is asked first: signing out stops them.
  const requestSignOut = () => {
    const question = signOutQuestion(runningCount(useTransferLedgerStore.getState()));
    if (question === null) {
      void signOut();
      return;
    }
    // The dialog gives the focus back to where it was: the account button, not the closed menu.
    menuButton.current?.focus();
    setMenuOpen(false);
    setSignOutAsked(question);
  };

  useEffect(() => {
    void useNotificationStore.getState().fetch();
  }, []);

  return (
    <header className="sticky top-0 z-20 flex h-14 shrink-0 items-center border-b border-gray-200 bg-surface/80 px-4 backdrop-blur-xl lg:px-6">
      <Button variant="ghost" size="icon" aria-label="Open menu" onClick={onMenuClick} className="lg:hidden">
        <Menu size={20} aria-hidden />
      </Button>
      <div className="ml-auto flex items-center gap-2">
        <div className="relative">
          <Button
            ref={bell}
            variant="ghost"
            size="icon"
            aria-label={bellName(unread)}
            aria-haspopup="dialog"
            aria-expanded={popupOpen}
            onClick={togglePopup}
            className="relative"
          >
            <Bell size={20} aria-hidden />
            {unread > 0 && (
              <span
                data-testid="bell-count"
                className="absolute top-1 right-1 flex size-3.5 items-center justify-center rounded-full bg-accent-fill text-[8px] font-bold text-white"
              >
                {bellCount(unread)}
              </span>
            )}
          </Button>
          <AnimatePresence>{popupOpen && <NotificationPopup key="popup" anchor={bell} />}</AnimatePresence>
        </div>
        <div className="relative border-l border-gray-200 pl-3">
          <Button
            ref={menuButton}
            variant="ghost"
            aria-label={`User menu of ${username || 'User'}`}
            aria-expanded={menuOpen}
            aria-haspopup="menu"
            onClick={() => setMenuOpen((open) => !open)}
            className="h-auto p-1"
          >
            <Avatar name={username || 'User'} size="sm" />
            <ChevronDown size={14} className="hidden text-gray-400 sm:block" aria-hidden />
          </Button>
          <AnimatePresence>
            {menuOpen && (
              <UserMenu key="menu" anchor={menuButton} onClose={() => setMenuOpen(false)} onSignOut={requestSignOut} />
            )}
          </AnimatePresence>
          <SignOutDialog
            question={signOutAsked}
            onStay={() => setSignOutAsked(null)}
            onSignOut={() => {
              setSignOutAsked(null);
              void signOut();
            }}
            returnFocus={() => menuButton.current}
          />
        </div>
      </div>
    </header>
  );
}
