import { useRef, useState, type ReactNode, type RefObject } from 'react';
import { File, Folder } from 'lucide-react';
import type { TransferEntry } from '../../bridge/records';
import * as bridge from '../../bridge/operations';
import { failureText } from '../../lib/failureText';
import { windowThreshold } from '../../lib/windowing';
import { WindowedList } from '../../components/ui/WindowedList';
import { successorLater } from '../../lib/focus';
import { useToastStore } from '../../stores/toastStore';
import { dismissEntry, saveEntry } from './ledgerActions';
import { LedgerIncomingFile } from './LedgerIncomingFile';
import { LedgerIncomingFolder } from './LedgerIncomingFolder';

const cardSelector = '[data-testid="incoming-file"], [data-testid="folder-card"]';

function showFailure(what: string, err: unknown) {
  useToastStore.getState().add({ type: 'error', message: `${what}: ${failureText(err)}` });
}

/** Where the focus goes once a card leaves: remembered before it goes, used after. */
function useSuccessor(list: RefObject<HTMLElement | null>, heading: () => HTMLElement | null | undefined) {
  const successor = useRef<() => HTMLElement | null | undefined>(heading);
  return {
    remember() {
      const card = document.activeElement?.closest(cardSelector) ?? null;
      successor.current = successorLater(card, list.current, cardSelector, heading);
    },
    focusSoon() {
      requestAnimationFrame(() => successor.current()?.focus());
    },
  };
}

/** The received files and folders of the ledger, with what can be done with each now. */
export function LedgerIncomingList({
  files,
  folders,
  heading,
  moreFiles = [],
}: {
  files: TransferEntry[];
  folders: TransferEntry[];
  heading: () => HTMLElement | null | undefined;
  /** Cards of files the service lists that the ledger does not know (yet), shown after its own. */
  moreFiles?: ReactNode[];
}) {
  const list = useRef<HTMLDivElement>(null);
  const successor = useSuccessor(list, heading);
  const [busyId, setBusyId] = useState<string | null>(null);

  const dismiss = (entry: TransferEntry) => {
    successor.remember();
    void dismissEntry(entry).then(successor.focusSoon);
  };

  const acceptAndSave = async (entry: TransferEntry) => {
    setBusyId(entry.id);
    try {
      if (!entry.accepted) await bridge.AcceptTransfer(entry.id);
      await saveEntry(entry);
    } catch (err) {
      showFailure(entry.accepted ? `Could not save ${entry.name}` : `Could not accept ${entry.name}`, err);
    }
    setBusyId(null);
  };

  const decline = async (entry: TransferEntry) => {
    successor.remember();
    setBusyId(entry.id);
    try {
      await bridge.DeclineTransfer(entry.id);
    } catch (err) {
      showFailure('Could not decline', err);
    }
    setBusyId(null);
    successor.focusSoon();
  };

  return (
    <div ref={list} className="flex flex-col gap-3">
      {folders.length > 0 && (
        <>
          <h2 className="flex items-center gap-2 text-lg font-semibold text-gray-900">
            <Folder size={20} className="text-accent" aria-hidden />
            Folders
          </h2>
          <LongList label="Folders" items={folders} estimate={180}>
            {(e) => <LedgerIncomingFolder key={e.id} entry={e} onDismiss={() => dismiss(e)} />}
          </LongList>
        </>
      )}
      {files.length + moreFiles.length > 0 && (
        <>
          <h2 className="flex items-center gap-2 text-lg font-semibold text-gray-900">
            <File size={20} className="text-gray-500" aria-hidden />
            Files
          </h2>
          <LongList label="Files" items={files} estimate={150}>
            {(e) => (
              <LedgerIncomingFile
                key={e.id}
                entry={e}
                busy={busyId === e.id}
                onAccept={() => void acceptAndSave(e)}
                onDecline={() => void decline(e)}
                onDismiss={() => dismiss(e)}
              />
            )}
          </LongList>
          {moreFiles}
        </>
      )}
    </div>
  );
}

/**
 * The cards of one section as they are, or for a long section only those near the view (each in
 * a list item, the section named for screen readers).
 */
function LongList({
  label,
  items,
  estimate,
  children,
}: {
  label: string;
  items: TransferEntry[];
  estimate: number;
  children(entry: TransferEntry): ReactNode;
}) {
  if (items.length <= windowThreshold) return <>{items.map(children)}</>;
  return (
    <WindowedList
      aria-label={label}
      className="flex flex-col"
      items={items}
      keyOf={(e) => e.id}
      estimate={estimate}
      gap={12}
      render={(e, props) => <div {...props}>{children(e)}</div>}
    />
  );
}
