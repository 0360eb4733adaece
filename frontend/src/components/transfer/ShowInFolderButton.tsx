import { FolderOpen } from 'lucide-react';
import { ShowInFolder } from '../../bridge/operations';
import { failureText } from '../../lib/failureText';
import { useSavedPathStore } from '../../stores/savedPathStore';
import { useToastStore } from '../../stores/toastStore';

/**
 * "Show in folder" for a finished download: asks the desktop's file manager to show the saved
 * file or folder. Renders nothing while the page does not know where `id` was saved.
 */
export function ShowInFolderButton({ id }: { id: string }) {
  const path = useSavedPathStore((s) => s.paths[id]);
  if (!path) return null;
  const show = () => {
    ShowInFolder(path).catch((err: unknown) =>
      useToastStore.getState().add({ type: 'error', message: failureText(err) }),
    );
  };
  return (
    <button
      type="button"
      onClick={show}
      title={path}
      className="inline-flex shrink-0 items-center gap-1 rounded-lg border border-gray-200 px-2.5 py-1 text-xs font-medium text-gray-700 transition-colors hover:bg-gray-50 focus-visible:outline-2 focus-visible:outline-accent"
    >
      <FolderOpen size={14} aria-hidden />
      Show in folder
    </button>
  );
}
