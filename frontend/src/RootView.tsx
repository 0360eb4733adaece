import { useEffect, useRef, useState, type ComponentType } from 'react';
import type { LoginResult } from './bridge/records';
import { DesktopNotifier } from './components/events/DesktopNotifier';
import { EventBridge } from './components/events/EventBridge';
import { Header } from './components/layout/Header';
import { MainArea } from './components/layout/MainArea';
import { Sidebar } from './components/layout/Sidebar';
import { ToastView } from './components/ToastView';
import { classNames } from './lib/classNames';
import { ContactsScreen } from './screens/ContactsScreen';
import { DashboardScreen } from './screens/DashboardScreen';
import { HistoryScreen } from './screens/HistoryScreen';
import { IncomingScreen } from './screens/IncomingScreen';
import { LoginScreen } from './screens/LoginScreen';
import { NotificationsScreen } from './screens/NotificationsScreen';
import { PeopleScreen } from './screens/PeopleScreen';
import { ProfileScreen } from './screens/ProfileScreen';
import { RegisterScreen } from './screens/RegisterScreen';
import { TransferScreen } from './screens/TransferScreen';
import { useAuthStore } from './stores/authStore';
import { useContactsStore } from './stores/contactsStore';
import { useNavigationStore } from './stores/navigationStore';
import { useNotificationStore } from './stores/notificationStore';
import { useTransferStore } from './stores/transferStore';

const screens: Record<string, ComponentType> = {
  dashboard: DashboardScreen,
  people: PeopleScreen,
  contacts: ContactsScreen,
  incoming: IncomingScreen,
  notifications: NotificationsScreen,
  history: HistoryScreen,
  profile: ProfileScreen,
  transfer: TransferScreen,
};

/** The screen for a page key of the signed-in frame; unknown keys show the dashboard. */
export function screenFor(page: string): ComponentType {
  return Object.hasOwn(screens, page) ? screens[page] : DashboardScreen;
}

/** Starts, without waiting, what every signed-in screen relies on. */
function startUpFetches() {
  void useAuthStore.getState().fetchProfile();
  void useContactsStore.getState().fetchContacts();
  void useNotificationStore.getState().fetch();
  void useTransferStore.getState().fetchIncoming();
}

/** Chooses between the sign-in screens and the signed-in frame. */
export function RootView() {
  const user = useAuthStore((s) => s.user);
  const page = useNavigationStore((s) => s.page);

  // Once per new signed-in user, also when the effect is run twice on the same value.
  const fetchedFor = useRef<LoginResult | null>(null);
  useEffect(() => {
    if (user && fetchedFor.current !== user) startUpFetches();
    fetchedFor.current = user;
  }, [user]);

  if (page === 'register') return <RegisterScreen />;
  if (page === 'login' || !user) return <LoginScreen />;
  return <SignedInFrame page={page} />;
}

function SignedInFrame({ page }: { page: string }) {
  const [collapsed, setCollapsed] = useState(false);
  const [mobileOpen, setMobileOpen] = useState(false);
  const Screen = screenFor(page);

  return (
    <div className="flex h-full bg-gray-50">
      <ToastView />
      <EventBridge />
      <DesktopNotifier />
      <Sidebar
        collapsed={collapsed}
        mobileOpen={mobileOpen}
        onToggleCollapsed={() => setCollapsed((c) => !c)}
        onCloseMobile={() => setMobileOpen(false)}
      />
      <div
        className={classNames(
          'flex h-full min-w-0 flex-1 flex-col transition-[padding] duration-200',
          collapsed ? 'lg:pl-[72px]' : 'lg:pl-60',
        )}
      >
        <Header onMenuClick={() => setMobileOpen(true)} />
        <MainArea>
          <Screen key={page} />
        </MainArea>
      </div>
    </div>
  );
}
