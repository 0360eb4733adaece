#include "shell/devhost/call_threads.h"

#include <utility>

namespace tamrok::shell::devhost {

CallThreads::~CallThreads() { joinAll(); }

bool CallThreads::start(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  reapFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([work = std::move(work), done] {
    work();
    done->store(true, std::memory_order_release);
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
  // Joined outside the lock: a call still running may be blocked for a long time.
  for (auto& r : running) r.thread.join();
}

}  // namespace tamrok::shell::devhost
