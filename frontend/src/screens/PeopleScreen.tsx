import { ScreenPlaceholder } from './ScreenPlaceholder';

// Placeholder until the screen is built; RootView already routes to it.
export function PeopleScreen() {
  return <ScreenPlaceholder title="People" subtitle="Discover users on Tamrok and add them as contacts." />;
}
