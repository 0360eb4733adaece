#include "support/unfinished_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tamrok {

FileHandle UnfinishedFiles::create(const std::string& path, mode_t mode) {
  std::lock_guard lock(mutex_);
  if (closed_) {
    errno = ECANCELED;
    return FileHandle();
  }
  FileHandle fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.valid()) paths_.insert(path);
  return fd;
}

void UnfinishedFiles::forget(const std::string& path) {
  std::lock_guard lock(mutex_);
  paths_.erase(path);
}

void UnfinishedFiles::removeAll() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const std::string& path : paths_) ::unlink(path.c_str());
  paths_.clear();
}

UnfinishedFiles& unfinishedFiles() {
  static UnfinishedFiles list;
  return list;
}

}  // namespace tamrok
