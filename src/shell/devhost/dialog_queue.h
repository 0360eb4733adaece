#pragma once
// Scripted answers for the native dialogs the devhost cannot show. A test queues answers with
// the bridge control "devhost.queueDialog"; each dialog the application opens takes the oldest.
// Responsible for checking an answer's shape and fitting it to the dialog that takes it; it
// does not know which operation opened the dialog.

#include <deque>
#include <mutex>

#include "json/value.h"
#include "shell/shell.h"
#include "support/result.h"

namespace tamrok::shell::devhost {

class DialogQueue {
 public:
  // Accepts a string, an array of strings, or null; anything else is refused and not queued.
  Status push(const json::Value& answer);

  // The oldest queued answer fitted to `kind`. Cancelled when nothing is queued, for null, "",
  // and an empty array. A string answers a multi-file dialog as a one-element list; an array
  // answers a single dialog with its first element.
  DialogChoice pop(DialogKind kind);

 private:
  std::mutex mutex_;
  std::deque<json::Value> answers_;  // guarded by mutex_
};

}  // namespace tamrok::shell::devhost
