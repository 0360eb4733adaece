import { useEffect, useRef, type KeyboardEvent } from 'react';
import { useDropzone } from 'react-dropzone';
import { Folder, Upload } from 'lucide-react';
import { PickDirectory, PickMultipleFiles } from '../../bridge/operations';
import { subscribeFileDrop } from '../../bridge/runtime';
import { classNames } from '../../lib/classNames';
import { isFullPath } from '../../lib/fullPath';
import { useToastStore } from '../../stores/toastStore';
import { Button } from '../ui/Button';

export interface DropZoneProps {
  onFiles: (paths: string[]) => void;
  disabled?: boolean;
}

/**
 * The full path of a file the web view handed over (its path property), or null when it gave
 * none: helper libraries fill `path` with "./name" then, which is no place the process could
 * open, and a bare name would be opened relative to the process's working folder.
 */
export function pathOfFile(file: File): string | null {
  const path = (file as File & { path?: unknown }).path;
  if (typeof path === 'string' && isFullPath(path)) return path;
  return null;
}

/**
 * Takes files and folders for sending: the shell's drop report (full paths), the native file
 * dialog (`PickMultipleFiles`, full paths) opened by pressing the zone, the web view's own drop
 * when it tells full paths, and the folder dialog behind "Select Folder".
 */
export function DropZone({ onFiles, disabled = false }: DropZoneProps) {
  // The latest props for the shell's report, which is subscribed once per mount.
  const latest = useRef({ onFiles, disabled });
  latest.current = { onFiles, disabled };

  useEffect(
    () =>
      subscribeFileDrop((paths) => {
        if (!latest.current.disabled && paths.length > 0) latest.current.onFiles(paths);
      }),
    [],
  );

  const { getRootProps, getInputProps, isDragActive } = useDropzone({
    disabled,
    multiple: true,
    // The zone opens the native dialog itself, which gives full paths; the web view's chooser does not.
    noClick: true,
    noKeyboard: true,
    onDrop: (files) => {
      const paths: string[] = [];
      const unknown: string[] = [];
      for (const file of files) {
        const path = pathOfFile(file);
        if (path) paths.push(path);
        else unknown.push(file.name);
      }
      if (unknown.length > 0) {
        useToastStore.getState().add({
          type: 'warning',
          message: `Not sent, the full path is not known: ${unknown.join(', ')}. Choose them by pressing the drop zone.`,
        });
      }
      if (paths.length > 0) onFiles(paths);
    },
  });

  const pickFiles = async () => {
    if (latest.current.disabled) return;
    let paths: string[];
    try {
      paths = await PickMultipleFiles();
    } catch {
      return;
    }
    const full = paths.filter(isFullPath);
    if (full.length > 0 && !latest.current.disabled) latest.current.onFiles(full);
  };

  const selectFolder = async () => {
    let folder: string;
    try {
      folder = await PickDirectory();
    } catch {
      return;
    }
    if (folder) onFiles([folder]);
  };

  return (
    <div className="flex flex-col items-center gap-3">
      {/* Outside the button-like zone: an input inside it would be a control nested in a control. */}
      <input {...getInputProps()} data-testid="drop-input" />
      <div
        {...getRootProps({
          'data-drop-target': '',
          // Pressing it (or Enter or Space on it) opens the file chooser: a button to assistive tools.
          role: 'button',
          tabIndex: disabled ? -1 : 0,
          'aria-disabled': disabled,
          onClick: () => void pickFiles(),
          className: classNames(
            'flex w-full cursor-pointer flex-col items-center rounded-xl border-2 border-dashed p-12 text-center transition-colors',
            isDragActive
              ? 'border-orange-500 bg-orange-50'
              : 'border-gray-200 hover:border-orange-400',
            disabled && 'cursor-not-allowed opacity-50 hover:border-gray-200',
          ),
        } as Parameters<typeof getRootProps>[0])}
        // Set apart from the library's props, which drop keyboard handlers when told noKeyboard.
        onKeyDown={(event: KeyboardEvent) => {
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            void pickFiles();
          }
        }}
      >
        <Upload size={48} className="text-gray-400" aria-hidden />
        <p className="mt-4 text-lg font-medium text-gray-900">Drop files or folders here</p>
        <p className="text-sm text-gray-500">any size, any format</p>
      </div>
      <Button variant="outline" disabled={disabled} onClick={() => void selectFolder()}>
        <Folder size={16} aria-hidden />
        Select Folder
      </Button>
    </div>
  );
}
