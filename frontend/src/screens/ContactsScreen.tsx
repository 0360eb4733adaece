import { ScreenPlaceholder } from './ScreenPlaceholder';

// Placeholder until the screen is built; RootView already routes to it.
export function ContactsScreen() {
  return <ScreenPlaceholder title="Contacts" subtitle="Your network on Tamrok." />;
}
