#pragma once
// The window client's command line: --version and --help, answered before anything starts.
// Every other argument is ignored (WebKitWebDriver, for one, passes its own).

#include <cstdio>
#include <optional>

namespace tamrok::shell::gtk {

// The exit status when the command line was answered (--version, --help: 0, the text written
// to `out`); nullopt when the window should open. The first of the two switches wins.
std::optional<int> answerCommandLine(int argc, const char* const* argv, std::FILE* out = stdout);

}  // namespace tamrok::shell::gtk
