import { FolderOpen } from 'lucide-react';
import { ShowInFolder } from '../../bridge/operations';
import { failureText } from '../../lib/failureText';
import { useSavedPathStore } from '../../stores/savedPathStore';
import { useToastStore } from '../../stores/toastStore';
import { Button } from '../ui/Button';

/**
 * "Show in folder" for a finished download: asks the desktop's file manager to show the saved
 * file or folder (`path` when the caller knows it, else where this page saved `id`). Renders
 * nothing while neither is known.
 */
export function ShowInFolderButton({ id, path: known }: { id: string; path?: string }) {
  const saved = useSavedPathStore((s) => s.paths[id]);
  const path = known || saved;
  if (!path) return null;
  const show = () => {
    ShowInFolder(path).catch((err: unknown) =>
      useToastStore.getState().add({ type: 'error', message: failureText(err) }),
    );
  };
  return (
    <Button size="sm" variant="outline" onClick={show} title={path}>
      <FolderOpen size={14} aria-hidden />
      Show in folder
    </Button>
  );
}
