// Puts every store back to its initial state between tests.
import { useAnnouncementStore } from '../stores/announcementStore';
import { useAuthStore } from '../stores/authStore';
import { useContactsStore } from '../stores/contactsStore';
import { useNameStore } from '../stores/nameStore';
import { useNavigationStore } from '../stores/navigationStore';
import { useNotificationStore } from '../stores/notificationStore';
import { useSavedPathStore } from '../stores/savedPathStore';
import { useStagedSendStore } from '../stores/stagedSendStore';
import { useThemeStore } from '../stores/themeStore';
import { useToastStore } from '../stores/toastStore';
import { useTransferLedgerStore } from '../stores/transferLedgerStore';
import { useTransferStore } from '../stores/transferStore';

interface ResettableStore<S> {
  getState(): S;
  setState(state: S, replace: true): void;
}

function resetter<S>(store: ResettableStore<S>): () => void {
  const initial = store.getState();
  return () => store.setState(initial, true);
}

const resets = [
  resetter(useAnnouncementStore),
  resetter(useNameStore),
  resetter(useAuthStore),
  resetter(useContactsStore),
  resetter(useNavigationStore),
  resetter(useNotificationStore),
  resetter(useSavedPathStore),
  resetter(useStagedSendStore),
  resetter(useThemeStore),
  resetter(useToastStore),
  resetter(useTransferStore),
  resetter(useTransferLedgerStore),
];

export function resetStores(): void {
  for (const reset of resets) reset();
}
