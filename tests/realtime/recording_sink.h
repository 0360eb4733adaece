/*
 * Collects a client's events under one mutex, so that other threads can add them while the test
 * thread reads the names, counts them or polls until enough have come.
 */
#pragma once
// An EventSink for tests: keeps every event in order and lets a test wait for one.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "realtime/event_sink.h"
#include "ws_test_server.h"

namespace tamrok::test {

class RecordingSink : public realtime::EventSink {
 public:
  void emitEvent(records::PageEvent event) override {
    std::lock_guard lock(mutex_);
    names_.push_back(std::move(event.name));
    payloads_.push_back(std::move(event.payload));
  }

  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }

  std::size_t count(const std::string& name) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& each : names_) n += each == name;
    return n;
  }

  // Each poll takes the lock anew inside count and gives it up again, so emitEvent can get in
  // between two polls.
  bool waitForCount(const std::string& name, std::size_t n) const {
    return waitUntil([&] { return count(name) >= n; });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
  std::vector<std::optional<json::Value>> payloads_;
};

}  // namespace tamrok::test
