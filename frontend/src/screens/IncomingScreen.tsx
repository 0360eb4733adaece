import { ScreenPlaceholder } from './ScreenPlaceholder';

// Placeholder until the screen is built; RootView already routes to it.
export function IncomingScreen() {
  return <ScreenPlaceholder title="Incoming" subtitle="Files being sent to you." />;
}
