// Puts every store back to its initial state between tests.
import { useAuthStore } from '../stores/authStore';
import { useContactsStore } from '../stores/contactsStore';
import { useNavigationStore } from '../stores/navigationStore';
import { useNotificationStore } from '../stores/notificationStore';
import { useToastStore } from '../stores/toastStore';
import { useTransferStore } from '../stores/transferStore';

const initial = [
  useAuthStore,
  useContactsStore,
  useNavigationStore,
  useNotificationStore,
  useToastStore,
  useTransferStore,
].map((store) => [store, store.getState()] as const);

export function resetStores(): void {
  // Each store gets its own initial state back; the union of their setState types is not callable.
  for (const [store, state] of initial) (store.setState as (s: unknown, replace: true) => void)(state, true);
}
