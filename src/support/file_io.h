#pragma once
// Small file-system helpers shared by the start-up and settings code.

#include <optional>
#include <string>

namespace tamrok {

// The whole content of a regular file, or nullopt when it is missing, a folder or unreadable.
std::optional<std::string> readWholeFile(const std::string& path);

// Creates `path` and any missing parents with permission bits 0755 (less the umask, as for any
// program). True when the folder exists afterwards.
bool createFolders(const std::string& path);

// The file system's error text in the form the page shows: "op path: no such file or directory".
std::string systemErrorText(const std::string& op, const std::string& path, int err);

}  // namespace tamrok
