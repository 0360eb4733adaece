#pragma once
// Shows a file or folder in the desktop's file manager, selected: the file manager's D-Bus
// interface (org.freedesktop.FileManager1.ShowItems) when the session offers it, else the
// containing folder opened with the default file manager through GIO. The item itself is never
// opened or run, and no command line is ever built.
//
// Not responsible for checking the path (the caller passes an absolute path that exists).

#include <string>

#include "support/result.h"

namespace tamrok::shell::gtk {

// Any thread. Fails only when neither way worked, with GIO's text.
Status showInFolder(const std::string& path);

}  // namespace tamrok::shell::gtk
