import { Download, LoaderCircle, Pause, Play } from 'lucide-react';
import type { FolderGroup } from '../../stores/transferTypes';
import { CardButton } from './CardButton';

/** Under an inbound folder's card: "Download All" (or "Resume"), or the running download with "Pause". */
export function FolderDownloadControls({
  group,
  toFetch,
  onDownload,
  onPause,
}: {
  group: FolderGroup;
  toFetch: number;
  onDownload: () => void;
  onPause: () => void;
}) {
  const name = group.folderName;
  if (group.download?.state === 'running') {
    return (
      <div className="ml-2 flex items-center gap-3 text-sm text-accent-dark">
        <LoaderCircle size={16} className="animate-spin" aria-hidden />
        Downloading folder...
        <CardButton aria-label={`Pause ${name}`} onClick={onPause}>
          <Pause size={14} aria-hidden />
          Pause
        </CardButton>
      </div>
    );
  }
  if (toFetch === 0) return null;
  const resume = group.download !== undefined;
  return (
    <button
      type="button"
      aria-label={`${resume ? 'Resume' : 'Download All'} ${name}`}
      onClick={onDownload}
      className="ml-2 inline-flex items-center gap-1.5 self-start rounded-lg bg-accent-dark px-3 py-1.5 text-xs font-medium text-white transition-colors hover:bg-orange-800 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent"
    >
      {resume ? <Play size={14} aria-hidden /> : <Download size={14} aria-hidden />}
      {resume ? 'Resume' : 'Download All'}
    </button>
  );
}
