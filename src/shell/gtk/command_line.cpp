/*
 * Decides whether a start is answered with text or goes on to open the window. One pass over the
 * arguments looks for the two switches and stops at "--"; if neither turns up, the paths are
 * collected separately from the same arguments.
 */
#include "shell/gtk/command_line.h"

#include <string_view>

#include "app/staged_paths.h"

#ifndef TAMROK_VERSION
// Must be a string literal, since the version text is joined to it at compile time.
#define TAMROK_VERSION "0.0.0"
#endif

namespace tamrok::shell::gtk {
namespace {

constexpr std::string_view kUsage =
    "Usage: tamrok [--version | --help] [PATH...]\n"
    "\n"
    "Opens the Tamrok window: send files and folders to your contacts. Starting tamrok\n"
    "again while its window is open raises that window.\n"
    "\n"
    "  PATH...    files and folders to send: the window opens on the send screen with them,\n"
    "             and you choose whom to send them to. With the window already open, they\n"
    "             are handed to it. Relative paths are read from the current folder; paths\n"
    "             that do not exist are named and left out. Put -- before paths that start\n"
    "             with '-'.\n"
    "  --version  print the version and exit\n"
    "  --help     print this help and exit\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/tamrok/config.json (default ~/.config/tamrok/config.json).\n"
    "Service addresses: NEXT_PUBLIC_API_URL and NEXT_PUBLIC_WS_URL.\n";

}  // namespace

CommandLine readCommandLine(int argc, const char* const* argv, std::FILE* out) {
  CommandLine line;
  // The switches count even after a path: "tamrok a.txt --help" prints the help and returns no
  // paths.
  for (int i = 1; i < argc; ++i) {
    // A null entry is read as empty text, because a string_view cannot be built from a null
    // pointer.
    std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == "--") break;  // paths from here on, however they look
    if (arg == "--version") {
      std::fputs("tamrok " TAMROK_VERSION "\n", out);
      line.answered = 0;
      return line;
    }
    if (arg == "--help") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), out);
      line.answered = 0;
      return line;
    }
  }
  // Gets the whole argv, "--" included, because the loop above removes nothing from it.
  line.paths = pathArguments(argc, argv);
  return line;
}

}  // namespace tamrok::shell::gtk
