#pragma once
// How much of what the process has emitted toward the page is still waiting: in the devhost,
// queued for the io thread or in a bridge client's outgoing queue; in the window, queued for the
// main thread or in the batch the page is running. Emitters wait while it is at its limit,
// which carries the page's pace back to where the events come from: a realtime connection
// whose thread waits here stops reading, and the service's frames wait in TCP instead of in
// this process's memory. Nothing is ever dropped.
//
// Not responsible for what is counted (the shell adds and releases) nor for which threads may
// wait (never the thread that drains: the devhost's io thread, the window's main thread).

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tamrok::shell {

class EventBacklog {
 public:
  explicit EventBacklog(std::size_t limitBytes) : limit_(limitBytes) {}

  // Blocks while the backlog is at or over the limit, until enough is released or stop().
  // A single entry larger than the limit still gets through once the backlog is below it.
  void waitForRoom();
  void add(std::size_t bytes);
  // Releases what add() counted; more than is counted clamps at zero.
  void release(std::size_t bytes);
  // Ends every wait, now and later: shutting down must never hang on a page that stopped
  // reading.
  void stop();

  std::size_t bytes() const;
  std::size_t limit() const { return limit_; }

 private:
  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::size_t bytes_ = 0;  // guarded by mutex_
  bool stopped_ = false;   // guarded by mutex_
};

}  // namespace tamrok::shell
