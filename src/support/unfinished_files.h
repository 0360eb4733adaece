#pragma once
// Files an operation is still writing when the process may be stopped by a termination signal.
// A signal ends the process without unwinding the threads that own these files
// (support/signal_thread.h), so the signal thread settles every listed file before the process
// exits, in one of two ways chosen when the file is listed:
//  - a scratch file (create()) is removed: nothing half-written is left behind;
//  - a resume point (openKept(), a download's partial file) is flushed to disk and kept, so a
//    later download of the same transfer to the same place goes on from its last byte.
// It does not decide names, write data or rename anything into place. Safe from any thread.

#include <sys/types.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "support/file_handle.h"

namespace tamrok {

class UnfinishedFiles {
 public:
  // Creates `path` (open(2) with O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC and `mode`) and lists
  // it for removal, in one step, so settleAll() never misses a file that exists. Once
  // settleAll() has run it creates nothing: the handle is invalid and errno is ECANCELED. On
  // other failures errno is open(2)'s.
  FileHandle create(const std::string& path, mode_t mode);

  // Opens or creates `path` for appending (O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW |
  // O_CLOEXEC, `mode`) and lists it as a resume point: settleAll() syncs it and leaves it on
  // disk. The owner calls forget() before it closes the handle, so the list never syncs a
  // descriptor number that has been reused. Only regular files (EINVAL otherwise, ELOOP for a
  // link); the file is locked (flock) for as long as the handle lives, and a file another
  // handle holds gives EWOULDBLOCK. Where the file system has no locks (locksUnavailable), the
  // file is opened without one and that is logged once. Refused with ECANCELED once
  // settleAll() has run.
  FileHandle openKept(const std::string& path, mode_t mode);
  // The same for `name` inside the open folder `dir` (the folder's own path then plays no
  // part); `path` is the file's full name, for the list and the log.
  FileHandle openKeptAt(int dir, const std::string& name, const std::string& path, mode_t mode);

  // The call that locks a resume point: flock(2), unless a test puts one in its place that
  // refuses as a file system without locks would. Returns the call it replaces. The warning
  // about running unlocked may be logged once more after each replacement.
  using LockCall = int (*)(int fd, int operation);
  LockCall replaceLockCall(LockCall call);

  // Takes `path` off the list: it was renamed into place, removed, or closed by its owner.
  void forget(const std::string& path);

  // Removes every listed scratch file, syncs every listed resume point, and refuses new files
  // from then on. Called by the signal thread just before the process ends.
  void settleAll();

  // The name the signal path has always called; the same as settleAll(): since downloads
  // keep their partial files as resume points, "remove all" removes only scratch files.
  void removeAll() { settleAll(); }

 private:
  std::mutex mutex_;
  std::set<std::string> scratch_;    // guarded by mutex_
  std::map<std::string, int> kept_;  // path -> descriptor; guarded by mutex_
  bool closed_ = false;              // guarded by mutex_
  LockCall lock_ = nullptr;          // flock(2) when null; guarded by mutex_
  bool reportedUnlocked_ = false;    // guarded by mutex_
};

// True for the errors of a file system that offers no locks at all (ENOLCK, ENOTSUP).
bool locksUnavailable(int err);

// The process's list, which the signal thread settles before the process ends.
UnfinishedFiles& unfinishedFiles();

}  // namespace tamrok
