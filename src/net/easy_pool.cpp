#include "net/easy_pool.h"

namespace tamrok::net {

EasyPool::Lease EasyPool::acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      EasyHandle handle = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(handle));
    }
  }
  ensureCurlInitialized();
  return Lease(*this, EasyHandle(curl_easy_init()));
}

void EasyPool::giveBack(EasyHandle handle) {
  std::unique_lock lock(mutex_);
  if (idle_.size() < maxIdle_) {
    idle_.push_back(std::move(handle));
    return;
  }
  lock.unlock();
  // Closing the handle closes its connections; no reason to hold the lock for that.
  handle.reset();
}

}  // namespace tamrok::net
