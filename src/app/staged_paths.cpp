/*
 * Takes paths from a command line to a waiting list that is emptied in one go. pathArguments picks
 * the paths out, absolutePaths anchors them to a working folder, and stageHandedPaths sorts them
 * into existing and missing and adds both to StagedPaths, where they stay until take. The waiting
 * lists are shared under a mutex, so stage and take may run on different threads.
 */
#include "app/staged_paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "support/logger.h"

namespace tamrok {
namespace {

// Keeps the order of first arrival and drops repeats, including repeats within the new list
// itself.
void appendNew(std::vector<std::string>& to, const std::vector<std::string>& from) {
  for (const std::string& item : from) {
    if (std::find(to.begin(), to.end(), item) == to.end()) to.push_back(item);
  }
}

}  // namespace

std::vector<std::string> pathArguments(int argc, const char* const* argv) {
  std::vector<std::string> paths;
  bool optionsEnded = false;
  // Starts at 1 to skip the program name. The arguments a -v -- -b give a and -b: before the first
  // "--" a leading dash marks an option, which is dropped, and after it everything non-empty is a
  // path.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    if (arg.empty()) continue;
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (optionsEnded || arg.front() != '-') {
      paths.push_back(arg);
    }
  }
  return paths;
}

std::vector<std::string> absolutePaths(const std::vector<std::string>& args,
                                       const std::string& workingDir) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  for (const std::string& arg : args) {
    if (arg.empty()) continue;
    fs::path path(arg);
    if (path.is_relative()) path = fs::path(workingDir) / path;
    // Normalising works on the text alone and resolves no symbolic links. From /home/u/a, the
    // argument ../b/ becomes /home/u/b/ here and /home/u/b after the loop below, whose size test
    // keeps the root "/" intact.
    std::string text = path.lexically_normal().string();
    // "dir/" names the folder itself: the send screen shows and sends it by its name.
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    out.push_back(std::move(text));
  }
  return out;
}

PathHandover checkPaths(const std::vector<std::string>& absolute) {
  PathHandover handover;
  for (const std::string& path : absolute) {
    std::error_code ec;
    // A path whose check fails, for example in a folder that may not be searched, is listed as
    // missing.
    const bool there = std::filesystem::exists(path, ec) && !ec;
    (there ? handover.paths : handover.missing).push_back(path);
  }
  return handover;
}

json::Value toJson(const PathHandover& handover) {
  json::Value out = json::Value::object();
  out["paths"] = json::Value(handover.paths);
  out["missing"] = json::Value(handover.missing);
  return out;
}

records::PageEvent sendPathsEvent(const PathHandover& handover) {
  return records::PageEvent{"send-paths", toJson(handover), std::nullopt};
}

PathHandover stageHandedPaths(StagedPaths& staged, const std::vector<std::string>& absolute) {
  PathHandover handover = checkPaths(absolute);
  if (!handover.missing.empty()) {
    std::string names;
    for (const auto& path : handover.missing) names += (names.empty() ? "" : ",") + path;
    log::warn("paths to send do not exist, left out", {{"paths", names}});
  }
  log::info("paths to send handed over", {{"count", std::to_string(handover.paths.size())}});
  staged.stage(handover);
  // Holds this call's paths only, repeats included; what earlier calls left waiting is not part of
  // it.
  return handover;
}

void StagedPaths::stage(const PathHandover& handover) {
  std::lock_guard lock(mutex_);
  appendNew(waiting_.paths, handover.paths);
  appendNew(waiting_.missing, handover.missing);
}

PathHandover StagedPaths::take() {
  std::lock_guard lock(mutex_);
  // Reading and emptying happen under one lock, so a path staged meanwhile is either in this
  // result or kept for the next take.
  return std::exchange(waiting_, {});
}

}  // namespace tamrok
