#include "shell/gtk/command_line.h"

#include <string_view>

#ifndef TAMROK_VERSION
#define TAMROK_VERSION "0.0.0"
#endif

namespace tamrok::shell::gtk {
namespace {

constexpr std::string_view kUsage =
    "Usage: tamrok [--version | --help]\n"
    "\n"
    "Opens the Tamrok window: send files and folders to your contacts. Starting tamrok\n"
    "again while its window is open raises that window.\n"
    "\n"
    "  --version  print the version and exit\n"
    "  --help     print this help and exit\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/tamrok/config.json (default ~/.config/tamrok/config.json).\n"
    "Service addresses: NEXT_PUBLIC_API_URL and NEXT_PUBLIC_WS_URL.\n";

}  // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv, std::FILE* out) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == "--version") {
      std::fputs("tamrok " TAMROK_VERSION "\n", out);
      return 0;
    }
    if (arg == "--help") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), out);
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace tamrok::shell::gtk
