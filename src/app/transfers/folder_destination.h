#pragma once
// Where a received folder's file lands: the chosen folder, the folder's name and the file's
// relative path joined and cleaned, but only when neither name can lead outside the chosen
// folder. folderFileDestination is text work only; hasLinkBelow looks at the disk for links.

#include <optional>
#include <string>
#include <string_view>

namespace tamrok {

// Lexical cleaning: empty and "." elements dropped, ".." removes the element before it (and is
// dropped at the root of an absolute path). "" gives ".".
std::string cleanPath(std::string_view path);

// True for a relative path that stays below its base once cleaned: not empty, not absolute,
// and not "..", nor beginning with a ".." element.
bool isLocalPath(std::string_view path);

// rootDir/folderName/relativePath, cleaned; nullopt when folderName or relativePath is not
// a local path.
std::optional<std::string> folderFileDestination(const std::string& rootDir,
                                                 const std::string& folderName,
                                                 const std::string& relativePath);

// True when some part of `dest` below `rootDir` (the folders under it and the file itself) is
// a symbolic link that exists now. Looks at the disk with lstat; `dest` must be what
// folderFileDestination made from `rootDir`. The chosen folder itself may be a link.
bool hasLinkBelow(const std::string& rootDir, const std::string& dest);

}  // namespace tamrok
