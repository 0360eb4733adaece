import { ScreenPlaceholder } from './ScreenPlaceholder';

// Placeholder until the screen is built; RootView already routes to it.
export function DashboardScreen() {
  return <ScreenPlaceholder title="Dashboard" subtitle="Welcome back — here's what's happening." />;
}
