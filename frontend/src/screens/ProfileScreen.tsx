import { ScreenPlaceholder } from './ScreenPlaceholder';

// Placeholder until the screen is built; RootView already routes to it.
export function ProfileScreen() {
  return <ScreenPlaceholder title="Profile" subtitle="Manage your account settings and preferences." />;
}
