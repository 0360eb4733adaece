#include "shell/gtk/private_data_dir.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "shell/gtk/gobject_ptr.h"
#include "support/logger.h"

namespace tamrok::shell::gtk {
namespace {

constexpr const char* kTemplate = "tamrok-webview-XXXXXX";

// The session's runtime folder when it is set and is a folder, else the temporary folder.
std::string parentFolder() {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/' && g_file_test(runtime, G_FILE_TEST_IS_DIR)) {
    return runtime;
  }
  return g_get_tmp_dir();
}

}  // namespace

PrivateDataDir::PrivateDataDir() {
  std::unique_ptr<char, GFreeDeleter> folder(
      g_build_filename(parentFolder().c_str(), kTemplate, nullptr));
  // Mode 0700: storage and caches of this user's session only.
  if (g_mkdtemp_full(folder.get(), 0700) != nullptr) {
    path_ = folder.get();
  } else {
    log::warn("cannot make the web view's data folder", {{"error", std::strerror(errno)}});
  }
}

PrivateDataDir::~PrivateDataDir() { remove(); }

void PrivateDataDir::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  path_.clear();
}

}  // namespace tamrok::shell::gtk
