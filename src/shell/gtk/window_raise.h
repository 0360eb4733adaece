#pragma once
// Brings the window to the front for the user (a second start, a click on a notification) and
// logs that it did, naming why.

#include <gtk/gtk.h>

#include <string_view>

namespace tamrok::shell::gtk {

// Main thread. A null window (already closed) is ignored.
void raiseWindow(GtkWindow* window, std::string_view reason);

}  // namespace tamrok::shell::gtk
