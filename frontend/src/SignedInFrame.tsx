import { useState, type ComponentType } from 'react';
import { DesktopNotifier } from './components/events/DesktopNotifier';
import { EventBridge } from './components/events/EventBridge';
import { LedgerSync } from './components/events/LedgerSync';
import { Header } from './components/layout/Header';
import { MainArea } from './components/layout/MainArea';
import { Sidebar } from './components/layout/Sidebar';
import { ToastView } from './components/ToastView';
import { useStagedPaths } from './components/transfer/useStagedPaths';
import { classNames } from './lib/classNames';
import { ContactsScreen } from './screens/ContactsScreen';
import { DashboardScreen } from './screens/DashboardScreen';
import { HistoryScreen } from './screens/HistoryScreen';
import { IncomingScreen } from './screens/IncomingScreen';
import { NotificationsScreen } from './screens/NotificationsScreen';
import { PeopleScreen } from './screens/PeopleScreen';
import { ProfileScreen } from './screens/ProfileScreen';
import { TransferScreen } from './screens/TransferScreen';

// Everything behind the sign-in: its own script, loaded while the sign-in screen is shown, so
// the first screen waits only for what it needs.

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

/** The signed-in frame: sidebar, header and the current screen, with the event listeners. */
export default function SignedInFrame({ page }: { page: string }) {
  const [collapsed, setCollapsed] = useState(false);
  const [mobileOpen, setMobileOpen] = useState(false);
  const Screen = screenFor(page);
  useStagedPaths();

  return (
    <div className="flex h-full bg-gray-50">
      <ToastView />
      <EventBridge />
      <LedgerSync />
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
