import { nextEpoch } from './accountEpoch';
import { useAnnouncementStore } from './announcementStore';
import { useContactsStore } from './contactsStore';
import { useNameStore } from './nameStore';
import { useNotificationStore } from './notificationStore';
import { useToastStore } from './toastStore';
import { useTransferLedgerStore } from './transferLedgerStore';
import { useTransferStore } from './transferStore';

/**
 * Empties everything the page holds for one account (transfers, folders, incoming, history,
 * contacts, notifications, known names, toasts) and moves the account count on, so that answers
 * and calls still under way for the previous account land nowhere.
 */
export function resetAccountState(): void {
  nextEpoch();
  useTransferStore.getState().reset();
  useTransferLedgerStore.getState().reset();
  useContactsStore.getState().reset();
  useNotificationStore.getState().reset();
  useNameStore.getState().reset();
  useAnnouncementStore.getState().reset();
  useToastStore.setState({ toasts: [] });
}
