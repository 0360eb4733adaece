#pragma once
// Files and folders handed to the client from outside the window, to be sent: the command
// line's paths at start, and those a later start (the file manager's "Send with Tamrok", a
// terminal) hands to the running process. The page takes them with TakeStagedPaths() and opens
// the send screen with them; "send-paths" tells it when new ones arrived.
//
// StagedPaths keeps what the page has not taken yet, and nothing else: it sends nothing and
// emits nothing (the shell that received the paths tells the page). Safe from any thread.

#include <mutex>
#include <string>
#include <vector>

#include "json/value.h"
#include "records/page_event.h"

namespace tamrok {

// One handover: the paths that exist, in the order given, and those that do not (named to the
// user once, never sent).
struct PathHandover {
  std::vector<std::string> paths;
  std::vector<std::string> missing;

  bool empty() const { return paths.empty() && missing.empty(); }
  bool operator==(const PathHandover&) const = default;
};

// The paths among a program's arguments (argv[1] on): every argument that is not an option
// (options start with "-" and are someone else's to read), and after "--" every argument.
std::vector<std::string> pathArguments(int argc, const char* const* argv);

// `args` as absolute paths: a relative one joined to `workingDir` (the caller's working
// folder), each normalised without touching the disk ("a/./b/../c/" is "a/c"), so a symbolic
// link the user named stays what is sent. Empty arguments are left out.
std::vector<std::string> absolutePaths(const std::vector<std::string>& args,
                                       const std::string& workingDir);

// Sorts absolute paths into those that exist (a file, a folder, a link to one) and the missing.
PathHandover checkPaths(const std::vector<std::string>& absolute);

// {"paths": [...], "missing": [...]}: TakeStagedPaths' answer and the "send-paths" payload.
json::Value toJson(const PathHandover& handover);
// "send-paths" with that payload.
records::PageEvent sendPathsEvent(const PathHandover& handover);

class StagedPaths;

// A handover received by this process: `absolute` checked (the missing ones logged), what
// exists and what is missing staged, and the handover returned for the page's event.
PathHandover stageHandedPaths(StagedPaths& staged, const std::vector<std::string>& absolute);

class StagedPaths {
 public:
  // Adds a handover to what waits; a path already waiting is not added twice.
  void stage(const PathHandover& handover);
  // Everything waiting, which is forgotten here.
  PathHandover take();

 private:
  mutable std::mutex mutex_;
  PathHandover waiting_;  // guarded by mutex_
};

}  // namespace tamrok
