import { useMemo, useRef } from 'react';
import type { TransferEntry } from '../../bridge/records';
import { FolderCard } from '../../components/transfer/FolderCard';
import { FolderDownloadControls } from '../../components/transfer/FolderDownloadControls';
import { useKeepFocus } from '../../lib/useKeepFocus';
import { isEnded } from '../../stores/transferLedgerStore';
import { downloadFolderEntry, pauseFolderEntry, resumeFolderEntry } from './ledgerActions';
import { folderFilesToFetch, folderGroupOf } from './ledgerView';
import { usePeerName } from './usePeerName';

/**
 * A received folder of the ledger on the incoming screen, with "Download All", Pause and Resume
 * in its card; the focus stays with whichever of them replaced the one pressed.
 */
export function LedgerIncomingFolder({ entry, onDismiss }: { entry: TransferEntry; onDismiss(): void }) {
  const peerName = usePeerName(entry);
  const group = folderGroupOf(entry);
  const toFetch = useMemo(() => folderFilesToFetch(entry).length, [entry]);
  const wrapper = useRef<HTMLDivElement>(null);
  useKeepFocus(wrapper);
  const ended = isEnded(entry) || entry.state === 'cancelled';
  return (
    <div ref={wrapper} tabIndex={-1}>
      <FolderCard
        folder={group}
        peerName={peerName || undefined}
        speedBps={entry.state === 'downloading' ? entry.speed : 0}
        onDismiss={ended ? onDismiss : undefined}
        savedPath={entry.state === 'done' ? entry.path : undefined}
        actions={
          <FolderDownloadControls
            group={group}
            toFetch={toFetch}
            onDownload={() => void (group.download ? resumeFolderEntry(entry) : downloadFolderEntry(entry))}
            onPause={() => pauseFolderEntry(entry)}
          />
        }
      />
    </div>
  );
}
