#pragma once
// The window client's command line: --version and --help, answered before anything starts, and
// the files and folders to send. Other options are ignored (WebKitWebDriver, for one, passes its
// own); after "--" every argument is a path, also one that starts with "-".

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tamrok::shell::gtk {

struct CommandLine {
  // The exit status when the command line was answered (--version, --help: 0, the text
  // written out); nullopt when the window should open.
  std::optional<int> answered;
  // The paths as given, relative ones still relative.
  std::vector<std::string> paths;
};

// The first of the two switches wins; its text goes to `out`.
CommandLine readCommandLine(int argc, const char* const* argv, std::FILE* out = stdout);

}  // namespace tamrok::shell::gtk
