// "Show in folder": the path is checked here, the showing is the shell's (the desktop's file
// manager in the window, an event in the devhost).
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "app/app.h"
#include "support/file_io.h"

namespace tamrok {

Status App::ShowInFolder(const std::string& path) {
  // Only absolute paths: a relative one would be read against the process's working folder,
  // which the page knows nothing about.
  if (path.empty() || !std::filesystem::path(path).is_absolute()) {
    return Error("not an absolute path: " + path);
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Error(systemErrorText("stat", path, errno));
  return shellContext().showInFolder(path);
}

}  // namespace tamrok
