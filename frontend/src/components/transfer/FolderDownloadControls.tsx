import { Download, LoaderCircle, Pause, Play } from 'lucide-react';
import type { FolderGroup } from '../../stores/transferTypes';
import { Button } from '../ui/Button';

/** In an inbound folder's card, beside its badge: "Download All" (or "Resume"), or the running download with "Pause". */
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
      <div className="flex items-center gap-3 text-sm text-accent-dark">
        <LoaderCircle size={16} className="animate-spin" aria-hidden />
        Downloading folder...
        <Button size="sm" variant="outline" data-successor aria-label={`Pause ${name}`} onClick={onPause}>
          <Pause size={14} aria-hidden />
          Pause
        </Button>
      </div>
    );
  }
  if (toFetch === 0) return null;
  const resume = group.download !== undefined;
  return (
    <Button
      size="sm"
      data-successor
      aria-label={`${resume ? 'Resume' : 'Download All'} ${name}`}
      onClick={onDownload}
    >
      {resume ? <Play size={14} aria-hidden /> : <Download size={14} aria-hidden />}
      {resume ? 'Resume' : 'Download All'}
    </Button>
  );
}
