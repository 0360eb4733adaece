import { FolderInput } from 'lucide-react';
import { Button } from '../ui/Button';
import { fileNameOf } from '../../screens/transfer/sendRoutine';
import { personName, useNameStore } from '../../stores/nameStore';
import { useNavigationStore } from '../../stores/navigationStore';
import { useStagedSendStore } from '../../stores/stagedSendStore';

interface StagedPathsPanelProps {
  /** The chosen recipient, if any. */
  recipientId?: string;
  /** Sends the staged paths to the recipient (the screen's own send routine). */
  onSend(paths: string[], recipientId: string): void;
}

/**
 * The files and folders handed over from outside the window: without a recipient it asks for
 * one (contacts or a search); with one, "Send" hands them to the screen's send routine.
 */
export function StagedPathsPanel({ recipientId, onSend }: StagedPathsPanelProps) {
  const paths = useStagedSendStore((s) => s.paths);
  const clear = useStagedSendStore((s) => s.clear);
  const navigate = useNavigationStore((s) => s.navigate);
  const name = useNameStore((s) => (recipientId ? personName(s.names, recipientId) : ''));
  if (paths.length === 0) return null;

  return (
    <div data-testid="staged-paths" className="flex flex-col gap-3 rounded-lg border border-gray-200 bg-surface p-4">
      <p className="flex items-center gap-2 font-medium text-gray-900">
        <FolderInput size={18} aria-hidden />
        {paths.length === 1 ? '1 item to send' : `${paths.length} items to send`}
      </p>
      <ul className="flex flex-col gap-1 text-sm text-gray-600">
        {paths.map((p) => (
          <li key={p} title={p} className="truncate">
            {fileNameOf(p)}
          </li>
        ))}
      </ul>
      {recipientId ? (
        <div className="flex gap-2">
          <Button
            onClick={() => {
              clear();
              onSend(paths, recipientId);
            }}
          >
            {`Send to ${name}`}
          </Button>
          <Button variant="outline" onClick={clear}>
            Discard
          </Button>
        </div>
      ) : (
        <div className="flex flex-wrap items-center gap-2">
          <span className="text-sm text-gray-500">Choose whom to send them to:</span>
          <Button variant="outline" size="sm" onClick={() => navigate('contacts')}>
            Contacts
          </Button>
          <Button variant="outline" size="sm" onClick={() => navigate('people')}>
            Find people
          </Button>
          <Button variant="ghost" size="sm" onClick={clear}>
            Discard
          </Button>
        </div>
      )}
    </div>
  );
}
