/**
 * Whether `path` is a full path ("/home/a/x", "C:\\x", "\\\\server\\x"): the only form the
 * process opens as the file meant, whatever its own working folder is.
 */
export function isFullPath(path: string): boolean {
  return path.startsWith('/') || /^[A-Za-z]:[\\/]/.test(path) || path.startsWith('\\\\');
}
