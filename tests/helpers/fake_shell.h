#pragma once
// A ShellContext for tests: records every event and answers dialogs from a queue (an empty
// queue answers "cancelled"), opening nothing and showing nothing.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/service/endpoints.h"
#include "shell/shell.h"

namespace tamrok::test {

class FakeShell : public shell::ShellContext {
 public:
  using Event = records::PageEvent;

  void emitEvent(records::PageEvent event) override {
    if (onEvent) onEvent(event);
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }

  // Called on the emitting thread before an event is recorded: lets a test act at an exact
  // point of an operation. Set it before the operation starts.
  std::function<void(const Event&)> onEvent;

  Result<shell::DialogChoice> showDialog(const shell::DialogRequest& request) override {
    std::lock_guard lock(mutex_);
    dialogs_.push_back(request);
    if (answers_.empty()) return shell::DialogChoice{};
    auto next = std::move(answers_.front());
    answers_.pop_front();
    return next;
  }

  void openInBrowserImpl(const std::string& url) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
  }

  Status showInFolder(const std::string& path) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(path);
    return {};
  }

  void queueAnswer(Result<shell::DialogChoice> answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Every event but the ledger's feed ("transfer-updated", "transfer-removed"), which comes
  // beside the older events and has tests of its own.
  std::vector<Event> eventsBesideLedger() const {
    std::vector<Event> out;
    for (Event& e : events()) {
      if (e.name != "transfer-updated" && e.name != "transfer-removed") out.push_back(std::move(e));
    }
    return out;
  }
  std::vector<shell::DialogRequest> dialogs() const {
    std::lock_guard lock(mutex_);
    return dialogs_;
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::vector<std::string> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::deque<Result<shell::DialogChoice>> answers_;
  std::vector<shell::DialogRequest> dialogs_;
  std::vector<std::string> opened_;
  std::vector<std::string> shown_;
};

// Endpoint sources with a fixed environment and no tamrok.env.
inline EndpointSources fixedSources(std::string apiURL, std::string wsURL = {}) {
  return EndpointSources{[apiURL, wsURL](const std::string& name) {
                           if (name == "NEXT_PUBLIC_API_URL") return apiURL;
                           if (name == "NEXT_PUBLIC_WS_URL") return wsURL;
                           return std::string();
                         },
                         [] { return std::optional<std::string>(); }};
}

}  // namespace tamrok::test
