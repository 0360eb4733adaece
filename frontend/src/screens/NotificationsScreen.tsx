import { ScreenPlaceholder } from './ScreenPlaceholder';

// Placeholder until the screen is built; RootView already routes to it.
export function NotificationsScreen() {
  return <ScreenPlaceholder title="Notifications" subtitle="Your notifications." />;
}
