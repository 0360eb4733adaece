import { ScreenPlaceholder } from './ScreenPlaceholder';

// Placeholder until the screen is built; RootView already routes to it.
export function HistoryScreen() {
  return <ScreenPlaceholder title="History" subtitle="All your file transfers." />;
}
