#pragma once
// Where a received folder's file lands: the chosen folder, the folder's name and the file's
// relative path joined and cleaned, but only when neither name can lead outside the chosen
// folder. Text work only: the disk is looked at where the file is written (download_place.h).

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

}  // namespace tamrok
