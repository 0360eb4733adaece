/*
 * Keeps the running transfers, cancelled IDs, queued folder files and partial paths in separate
 * tables under one mutex. A Lease lists a shared Run under its IDs; stop() and stopAll() reach
 * that Run through the table and set its atomics, which the lease's holder reads without the
 * mutex. Nothing links the tables, so marking an ID cancelled stops no run by itself. A sender
 * takes its Lease before asking isCancelled(), or a cancel landing between the two would be
 * missed.
 */
#include "app/transfers/transfer_control.h"

namespace tamrok {

TransferControl::Lease::Lease(TransferControl& owner, std::vector<std::string> transferIDs,
                              Kind kind)
    : owner_(owner), transferIDs_(std::move(transferIDs)), run_(std::make_shared<Run>()) {
  run_->kind = kind;
  std::lock_guard lock(owner_.mutex_);
  for (const std::string& id : transferIDs_) owner_.runs_.emplace(id, run_);
}

TransferControl::Lease::~Lease() {
  std::lock_guard lock(owner_.mutex_);
  for (const std::string& id : transferIDs_) {
    auto [first, last] = owner_.runs_.equal_range(id);
    for (auto it = first; it != last; ++it) {
      // Other leases may be listed under the same ID, so the match is by run. One entry goes per
      // listed ID, just as the constructor added them.
      if (it->second == run_) {
        owner_.runs_.erase(it);
        break;
      }
    }
  }
}

bool TransferControl::isRunning(const std::string& transferID) const {
  std::lock_guard lock(mutex_);
  return runs_.count(transferID) > 0;
}

// The run stays listed until its lease ends, so isRunning() still answers true after a stop.
bool TransferControl::stop(const std::string& transferID, StopReason reason) {
  std::lock_guard lock(mutex_);
  auto [first, last] = runs_.equal_range(transferID);
  bool any = false;
  for (auto it = first; it != last; ++it) {
    // The reason goes first, so whoever sees the flag also sees why.
    it->second->reason.store(reason);
    it->second->stop.store(true);
    any = true;
  }
  return any;
}

void TransferControl::stopAll(Kind kind, StopReason reason) {
  std::lock_guard lock(mutex_);
  for (auto& [id, run] : runs_) {
    if (run->kind != kind) continue;
    run->reason.store(reason);
    run->stop.store(true);
  }
}

void TransferControl::markCancelled(const std::string& transferID) {
  std::lock_guard lock(mutex_);
  cancelled_.insert(transferID);
}

bool TransferControl::isCancelled(const std::string& transferID) const {
  std::lock_guard lock(mutex_);
  return cancelled_.count(transferID) > 0;
}

void TransferControl::queue(const std::vector<std::string>& transferIDs) {
  std::lock_guard lock(mutex_);
  for (const std::string& id : transferIDs) queued_.insert(id);
}

void TransferControl::unqueue(const std::string& transferID) {
  std::lock_guard lock(mutex_);
  auto it = queued_.find(transferID);
  // Erasing by iterator takes out one occurrence; erasing by key would drop every copy of the ID.
  if (it != queued_.end()) queued_.erase(it);
}

bool TransferControl::isQueued(const std::string& transferID) const {
  std::lock_guard lock(mutex_);
  return queued_.count(transferID) > 0;
}

void TransferControl::notePartial(const std::string& transferID, const std::string& path) {
  std::lock_guard lock(mutex_);
  partials_[transferID].insert(path);
}

void TransferControl::forgetPartial(const std::string& transferID, const std::string& path) {
  std::lock_guard lock(mutex_);
  auto it = partials_.find(transferID);
  if (it == partials_.end()) return;
  it->second.erase(path);
  if (it->second.empty()) partials_.erase(it);
}

std::vector<std::string> TransferControl::takePartials(const std::string& transferID) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  auto it = partials_.find(transferID);
  if (it == partials_.end()) return out;
  out.assign(it->second.begin(), it->second.end());
  partials_.erase(it);
  return out;
}

}  // namespace tamrok
