#pragma once
// The ledger's unit of change, shared by its two source files (not for other users).

#include <mutex>
#include <vector>

#include "app/transfers/transfer_ledger.h"

namespace tamrok {

// Takes the emit lock, then the state lock; on the way out releases the state lock first and
// sends what was collected (and wakes the pump) under the emit lock alone, so events leave in
// the order of the changes and the page's callback never runs under the state lock.
class TransferLedger::Batch {
 public:
  explicit Batch(TransferLedger& ledger)
      : ledger_(ledger), emitLock_(ledger.emitMutex_), lock_(ledger.mutex_) {}
  ~Batch() {
    lock_.unlock();
    for (const Event& event : events) ledger_.emit_(event.name, event.payload);
    if (wake && ledger_.wake_) ledger_.wake_();
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  std::vector<Event> events;
  bool wake = false;

 private:
  TransferLedger& ledger_;
  std::unique_lock<std::mutex> emitLock_;
  std::unique_lock<std::mutex> lock_;
};

}  // namespace tamrok
