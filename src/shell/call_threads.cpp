#include "shell/call_threads.h"

#include <utility>

namespace tamrok::shell {

CallThreads::~CallThreads() { joinAll(); }

bool CallThreads::start(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  reapFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([this, work = std::move(work), done] {
    work();
    {
      // Under the lock so a joinAllFor() between its check and its wait cannot miss it.
      std::lock_guard lock(mutex_);
      done->store(true, std::memory_order_release);
    }
    finishedCv_.notify_all();
  });
  running_.push_back(Running{std::move(thread), std::move(done)});
  return true;
}

void CallThreads::reapFinished() {
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->done->load(std::memory_order_acquire)) {
      // The work has returned; join only waits for the thread's last instructions.
      it->thread.join();
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
}

void CallThreads::joinAll() {
  std::list<Running> running;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    running.swap(running_);
  }
  // Joined outside the lock: a call still running may be blocked for a long time, and it takes
  // the lock itself when it returns.
  for (auto& r : running) r.thread.join();
}

bool CallThreads::joinAllFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  closed_ = true;
  bool allDone = finishedCv_.wait_for(lock, limit, [this] {
    for (const auto& r : running_) {
      if (!r.done->load(std::memory_order_acquire)) return false;
    }
    return true;
  });
  if (!allDone) return false;
  reapFinished();
  return true;
}

}  // namespace tamrok::shell
