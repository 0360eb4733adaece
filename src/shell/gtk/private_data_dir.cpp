#include "shell/gtk/private_data_dir.h"

#include <glib.h>

#include <filesystem>
#include <system_error>

#include "support/logger.h"

namespace tamrok::shell::gtk {

PrivateDataDir::PrivateDataDir() {
  GError* error = nullptr;
  // g_dir_make_tmp makes the folder with mode 0700.
  if (gchar* made = g_dir_make_tmp("tamrok-webview-XXXXXX", &error)) {
    path_ = made;
    g_free(made);
  } else {
    log::warn("cannot make the web view's data folder", {{"error", error->message}});
    g_error_free(error);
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
