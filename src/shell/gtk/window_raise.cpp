/*
 * Unminimises the window before presenting it, then logs the caller's reason; a null window logs
 * nothing.
 */
#include "shell/gtk/window_raise.h"

#include "support/logger.h"

namespace tamrok::shell::gtk {

void raiseWindow(GtkWindow* window, std::string_view reason) {
  if (window == nullptr) return;
  gtk_window_deiconify(window);
  gtk_window_present(window);
  log::info("window raised", {{"by", reason}});
}

}  // namespace tamrok::shell::gtk
