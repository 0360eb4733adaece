#pragma once
// One file name that names a file inside whatever folder it is joined to: what a save dialog may
// suggest when the name comes from someone else (a sender's file name). A file chooser reads
// `/`, `~` and `..` in its name box as a path, so a name carrying them could pick a folder other
// than the one shown.

#include <string>
#include <string_view>

namespace tamrok {

// The last component after any `/` or `\`, without leading `~`; "unnamed_file" when what is
// left is empty, `.` or `..`. Every other character stays as it is.
std::string safeFileName(std::string_view name);

}  // namespace tamrok
