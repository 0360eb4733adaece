import { ScreenPlaceholder } from './ScreenPlaceholder';

// Placeholder until the screen is built; RootView already routes to it.
export function TransferScreen() {
  return <ScreenPlaceholder title="Send File" subtitle="Send files and folders to your contact." />;
}
