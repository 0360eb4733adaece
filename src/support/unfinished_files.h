#pragma once
// Files an operation is still writing and will either move into place or remove: a download's
// temporary file beside its destination. A termination signal ends the process without
// unwinding the threads that own them (support/signal_thread.h), so the signal thread removes
// every file still listed in the process's list before the process exits, and nothing
// half-written is left behind. Safe to use from any thread.

#include <sys/types.h>

#include <mutex>
#include <set>
#include <string>

#include "support/file_handle.h"

namespace tamrok {

class UnfinishedFiles {
 public:
  // Creates `path` (open(2) with O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC and `mode`) and lists
  // it, in one step, so removeAll() never misses a file that exists. Once removeAll() has run
  // it creates nothing: the handle is invalid and errno is ECANCELED. On other failures errno
  // is open(2)'s.
  FileHandle create(const std::string& path, mode_t mode);

  // Takes `path` off the list: it was renamed into place or removed by its owner.
  void forget(const std::string& path);

  // Removes every listed file and refuses new ones from then on.
  void removeAll();

 private:
  std::mutex mutex_;
  std::set<std::string> paths_;  // guarded by mutex_
  bool closed_ = false;          // guarded by mutex_
};

// The process's list, which the signal thread empties before the process ends.
UnfinishedFiles& unfinishedFiles();

}  // namespace tamrok
