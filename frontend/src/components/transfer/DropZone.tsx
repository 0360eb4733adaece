import { useEffect, useRef } from 'react';
import { useDropzone } from 'react-dropzone';
import { Folder, Upload } from 'lucide-react';
import { PickDirectory } from '../../bridge/operations';
import { subscribeFileDrop } from '../../bridge/runtime';
import { classNames } from '../../lib/classNames';

export interface DropZoneProps {
  onFiles: (paths: string[]) => void;
  disabled?: boolean;
}

/**
 * What the page can send for a file the web view handed over: its path property when that is a
 * full path, else its name. Helper libraries fill `path` with "./name" when the web view gives
 * no path; that is not a place the process could open, so the bare name is used instead.
 */
export function pathOfFile(file: File): string {
  const path = (file as File & { path?: unknown }).path;
  if (typeof path === 'string' && (path.startsWith('/') || /^[A-Za-z]:[\\/]/.test(path) || path.startsWith('\\\\')))
    return path;
  return file.name;
}

/**
 * Takes files and folders for sending: the shell's drop report (full paths), the web view's own
 * drop and file chooser, and the folder dialog behind "Select Folder".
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
    onDrop: (files) => {
      const paths = files.map(pathOfFile).filter(Boolean);
      if (paths.length > 0) onFiles(paths);
    },
  });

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
      <div
        {...getRootProps({
          'data-drop-target': '',
          // Pressing it (or Enter or Space on it) opens the file chooser: a button to assistive tools.
          role: 'button',
          'aria-label': 'Drop files or folders here',
          'aria-disabled': disabled,
          className: classNames(
            'flex w-full cursor-pointer flex-col items-center rounded-xl border-2 border-dashed p-12 text-center transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-accent',
            isDragActive
              ? 'border-orange-500 bg-orange-50'
              : 'border-gray-200 hover:border-orange-400',
            disabled && 'cursor-not-allowed opacity-50 hover:border-gray-200',
          ),
        } as Parameters<typeof getRootProps>[0])}
      >
        <input {...getInputProps()} data-testid="drop-input" />
        <Upload size={48} className="text-gray-400" aria-hidden />
        <p className="mt-4 text-lg font-medium text-gray-900">Drop files or folders here</p>
        <p className="text-sm text-gray-500">any size, any format</p>
      </div>
      <button
        type="button"
        disabled={disabled}
        onClick={() => void selectFolder()}
        className="inline-flex items-center gap-2 rounded-lg border border-gray-200 px-4 py-2 text-sm text-gray-700 transition-colors hover:bg-gray-50 focus-visible:outline-2 focus-visible:outline-accent disabled:pointer-events-none disabled:opacity-50"
      >
        <Folder size={16} aria-hidden />
        Select Folder
      </button>
    </div>
  );
}
