/*
 * Keeps scripted dialog answers first in, first out behind one mutex; push refuses other shapes up
 * front, so pop needs no error path when it converts.
 */
#include "shell/devhost/dialog_queue.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tamrok::shell::devhost {

Status DialogQueue::push(const json::Value& answer) {
  // An empty array passes too, since all_of holds for no elements; pop later turns it into a
  // cancelled dialog.
  bool fits = answer.is_null() || answer.is_string() ||
              (answer.is_array() && std::all_of(answer.begin(), answer.end(),
                                                [](const auto& v) { return v.is_string(); }));
  if (!fits) {
    return Error("devhost.queueDialog: argument 1 must be a string, an array of strings or null");
  }
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
  return {};
}

DialogChoice DialogQueue::pop(DialogKind kind) {
  json::Value answer;
  {
    std::lock_guard lock(mutex_);
    if (answers_.empty()) return std::nullopt;
    answer = std::move(answers_.front());
    answers_.pop_front();
  }
  std::vector<std::string> paths;
  if (answer.is_string()) {
    paths.push_back(answer.get<std::string>());
  } else if (answer.is_array()) {
    paths = answer.get<std::vector<std::string>>();
  }
  // For a kind other than OpenFiles, ["a", "b"] becomes ["a"], while ["", "b"] becomes [""] and
  // therefore counts as cancelled.
  if (kind != DialogKind::OpenFiles && paths.size() > 1) paths.resize(1);
  // A dialog closed without a choice answers no path at all, never an empty one.
  if (paths.empty() || (paths.size() == 1 && paths.front().empty())) return std::nullopt;
  return paths;
}

}  // namespace tamrok::shell::devhost
