import type { TransferEntry } from '../../bridge/records';

/** What the send screen does for the buttons of the cards drawn from the ledger. */
export interface LedgerCardActions {
  onCancel(entry: TransferEntry): void;
  onRetry(entry: TransferEntry): void;
  onDismiss(entry: TransferEntry): void;
  onRetryFile(folder: TransferEntry, path: string): void;
  onCancelFolder(folder: TransferEntry): void;
}
