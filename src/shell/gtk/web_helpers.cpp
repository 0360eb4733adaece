/*
 * Finds the web view's helper processes by scanning /proc, kills them and waits for them to stop.
 * A process qualifies when it is a direct child of this one, is not a zombie and runs an
 * executable with a known name. The list is taken once, so a helper started after the scan is not
 * touched.
 */
#include "shell/gtk/web_helpers.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tamrok::shell::gtk {
namespace {

// The fields of /proc/PID/stat after the command's closing parenthesis: state, then parent.
struct ProcessState {
  char state = '?';
  pid_t parent = 0;
};

bool readState(pid_t pid, ProcessState& out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // The last parenthesis, because the command may hold some itself: in "812 (a) b) S 40 1" the
  // state S is two characters after it and the parent 40 starts four after it.
  auto close = line.rfind(')');
  if (close == std::string::npos || close + 4 >= line.size()) return false;
  out.state = line[close + 2];
  out.parent = static_cast<pid_t>(std::stol(line.substr(close + 4)));
  return true;
}

bool isWebHelper(pid_t pid) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  // The link cannot be read when the process has just gone, for instance; it is then left alone.
  if (ec) return false;
  const std::string name = exe.filename().string();
  return name.starts_with("WebKit") || name == "bwrap" || name == "xdg-dbus-proxy";
}

std::vector<pid_t> webHelpers() {
  std::vector<pid_t> found;
  const pid_t self = ::getpid();
  std::error_code ec;
  // With ec given, a /proc that cannot be opened yields an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::stol(name));
    ProcessState state;
    if (!readState(pid, state) || state.parent != self || state.state == 'Z') continue;
    if (isWebHelper(pid)) found.push_back(pid);
  }
  return found;
}

// Still running: not gone, and not a zombie waiting for GLib's child watch to reap it.
bool running(pid_t pid) {
  ProcessState state;
  return readState(pid, state) && state.state != 'Z';
}

}  // namespace

void endWebHelpers(std::chrono::milliseconds limit) {
  const auto helpers = webHelpers();
  for (pid_t pid : helpers) ::kill(pid, SIGKILL);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // One deadline serves the whole list: with a limit of 500 ms, three stuck helpers cost about 500
  // ms together, not 1500.
  for (pid_t pid : helpers) {
    while (running(pid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

}  // namespace tamrok::shell::gtk
