#pragma once
// Starts the system's handler of a web address (the user's browser) for one address. The
// child starts with no signal blocked and SIGINT and SIGTERM at their default action, whatever
// thread GLib starts it from (its own worker threads block every signal), so the browser can
// be interrupted like any program. Not responsible for deciding which addresses may be
// opened: the caller passes web addresses only.

#include <string>

namespace tamrok::shell::gtk {

// Main thread. Failures are silent: there is nobody to tell but the log.
void launchBrowser(const std::string& url);

}  // namespace tamrok::shell::gtk
