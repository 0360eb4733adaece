import { create } from 'zustand';

/**
 * Where this page saved what it downloaded, by transfer ID (a file) or folder ID (a folder),
 * for "Show in folder". Known only for downloads finished since the page loaded: the service
 * does not know where a file was saved.
 */
export interface SavedPathState {
  paths: Record<string, string>;
  remember(id: string, path: string): void;
}

export const useSavedPathStore = create<SavedPathState>()((set) => ({
  paths: {},
  remember(id, path) {
    set((s) => ({ paths: { ...s.paths, [id]: path } }));
  },
}));

/** `folder` and `name` joined with one separator (the picker's folder may end with one). */
export function joinPath(folder: string, name: string): string {
  return folder.endsWith('/') || folder.endsWith('\\') ? folder + name : `${folder}/${name}`;
}
