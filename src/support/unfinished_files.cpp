#include "support/unfinished_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "support/logger.h"

namespace tamrok {

bool locksUnavailable(int err) { return err == ENOLCK || err == ENOTSUP || err == EOPNOTSUPP; }

FileHandle UnfinishedFiles::create(const std::string& path, mode_t mode) {
  std::lock_guard lock(mutex_);
  if (closed_) {
    errno = ECANCELED;
    return FileHandle();
  }
  FileHandle fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.valid()) scratch_.insert(path);
  return fd;
}

FileHandle UnfinishedFiles::openKept(const std::string& path, mode_t mode) {
  return openKeptAt(AT_FDCWD, path, path, mode);
}

UnfinishedFiles::LockCall UnfinishedFiles::replaceLockCall(LockCall call) {
  std::lock_guard lock(mutex_);
  reportedUnlocked_ = false;
  return std::exchange(lock_, call);
}

FileHandle UnfinishedFiles::openKeptAt(int dir, const std::string& name, const std::string& path,
                                       mode_t mode) {
  std::lock_guard lock(mutex_);
  if (closed_) {
    errno = ECANCELED;
    return FileHandle();
  }
  // O_NONBLOCK: a FIFO planted under the partial file's name must not hang the open.
  FileHandle fd(::openat(dir, name.c_str(),
                         O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
  if (!fd.valid()) return fd;
  // Regular files only; the descriptor is then switched back to blocking writes.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return FileHandle();
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return FileHandle();
  }
  // One writer per resume point: a second opener gets EWOULDBLOCK instead of appending to the
  // same file in turns with the first. The lock goes with the descriptor. A file system that
  // has no locks at all (NFSv3 without a lock daemon) would otherwise fail every download: there
  // it goes on unlocked, as it must.
  const LockCall lockCall = lock_ ? lock_ : ::flock;
  if (lockCall(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (!locksUnavailable(errno)) return FileHandle();
    if (!std::exchange(reportedUnlocked_, true)) {
      log::warn("partial files cannot be locked here, downloads go on without the lock",
                {{"file", path}});
    }
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  kept_[path] = fd.get();
  return fd;
}

void UnfinishedFiles::forget(const std::string& path) {
  std::lock_guard lock(mutex_);
  scratch_.erase(path);
  kept_.erase(path);
}

void UnfinishedFiles::settleAll() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const std::string& path : scratch_) ::unlink(path.c_str());
  scratch_.clear();
  // The owners' threads end with the process; what they wrote so far is the resume point.
  for (const auto& [path, fd] : kept_) ::fdatasync(fd);
  kept_.clear();
}

UnfinishedFiles& unfinishedFiles() {
  static UnfinishedFiles list;
  return list;
}

}  // namespace tamrok
