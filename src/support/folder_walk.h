#pragma once
// The depth-first walk of a folder tree that a folder send is built from. It lists every entry
// that is not a folder (regular files, links, devices, sockets), hidden ones included, and does
// not follow symbolic links below the root. It opens no file and knows nothing of uploads; it
// says what each entry is, so a device or pipe can be refused without being opened (opening a
// serial port already changes its lines, opening a pipe can wait for a writer).

#include <cstdint>
#include <string>
#include <vector>

#include "support/result.h"

namespace tamrok {

// What an entry is, from the st_mode of the walk's own lstat (stat for the root).
enum class WalkKind {
  File,     // a regular file
  Link,     // a symbolic link (below the root only)
  Special,  // a device, pipe or socket: never to be opened
};

struct WalkEntry {
  std::string path;          // the root joined with the entry's place under it
  std::string relativePath;  // the place under the root, "/" between elements
  std::int64_t size = 0;     // as lstat reports it (a link's own size)
  WalkKind kind = WalkKind::File;
};

// Walks `root` depth first, a folder's entries in the byte order of their names, a subfolder's
// contents as soon as its name comes up. A root that is not a folder is one entry whose relative
// path is ".". A root or subfolder that cannot be read fails the whole walk with the system's
// text, e.g. "stat /x: no such file or directory" or "open /x/y: permission denied".
// An entry that vanishes between the listing and its lstat is skipped: the file is gone, and
// there is nothing left to send for it.
Result<std::vector<WalkEntry>> walkFolder(const std::string& root);

}  // namespace tamrok
