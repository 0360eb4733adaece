#pragma once
// A folder of the web view's own (storage, caches) that lives as long as the window: made
// under $XDG_RUNTIME_DIR when the session has one (a per-user folder that goes with the
// session, also after a crash), else under the temporary folder; readable by this user only,
// and removed with everything in it when this object goes, or earlier through remove() when
// the process is about to end without its destructors. Nothing of a session outlives the
// process in it.
//
// Why not an ephemeral web context: WebKit refuses notification permission to a page whose
// context is ephemeral, so the page's desktop notifications would never be created.
// Not responsible for: what WebKit writes there, or a folder left behind by a crash.

#include <string>

namespace tamrok::shell::gtk {

class PrivateDataDir {
 public:
  PrivateDataDir();  // empty path() when the folder could not be made
  ~PrivateDataDir();
  PrivateDataDir(const PrivateDataDir&) = delete;
  PrivateDataDir& operator=(const PrivateDataDir&) = delete;

  const std::string& path() const { return path_; }
  // Removes the folder now (the process is about to end without destructors); idempotent.
  void remove();

 private:
  std::string path_;
};

}  // namespace tamrok::shell::gtk
