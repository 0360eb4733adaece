#pragma once
// Small file-system helpers shared by the start-up, settings and transfer code.

#include <optional>
#include <string>

#include "support/result.h"

namespace tamrok {

// The whole content of a regular file, or nullopt when it is missing, a folder or unreadable.
std::optional<std::string> readWholeFile(const std::string& path);

// Creates `dir` and every missing folder above it with permission bits 0755 (less the umask, as
// for any program). Succeeds when it is a folder afterwards; errors read "mkdir PATH: reason".
Status createFolders(const std::string& dir);

// The folder part of a path ("." for a bare name, "/" for the root).
std::string parentFolderOf(const std::string& path);

// The file system's error text in the form the page shows: "op path: no such file or directory".
std::string systemErrorText(const std::string& op, const std::string& path, int err);

}  // namespace tamrok
