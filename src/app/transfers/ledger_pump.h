#pragma once
// Keeps time for a TransferLedger: calls its tick() when nextDue() comes (queued updates go
// out, stalled peer uploads become interrupted), and saves the user's kept receives through a
// LedgerStore at most once per save interval after they changed, and once more when stopped.
//
// Owns one thread, started by the constructor and joined by stop() (or the destructor); the
// ledger wakes it through setWake. Not responsible for what is kept or how it is written.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "app/transfers/ledger_store.h"
#include "app/transfers/transfer_ledger.h"

namespace tamrok {

class LedgerPump {
 public:
  static constexpr std::chrono::milliseconds kSaveInterval{1000};

  // `store` may be null: nothing is saved.
  LedgerPump(TransferLedger& ledger, const LedgerStore* store,
             std::chrono::milliseconds saveInterval = kSaveInterval);
  ~LedgerPump();
  LedgerPump(const LedgerPump&) = delete;
  LedgerPump& operator=(const LedgerPump&) = delete;

  // Saves what changed now, whatever the interval (before sign-out forgets the entries);
  // `withProgress` also when only bytes done moved (the end of the run).
  void saveNow(bool withProgress = false);
  // Joins the thread, then sends what is still queued and saves what changed. Idempotent.
  void stop();

 private:
  void run(std::stop_token stop);
  void wake();

  TransferLedger& ledger_;
  const LedgerStore* store_;
  std::chrono::milliseconds saveInterval_;
  std::mutex saveMutex_;  // one save at a time, in order
  std::mutex mutex_;
  std::condition_variable_any wakeCv_;
  bool woken_ = false;   // guarded by mutex_
  std::jthread thread_;  // last: started once everything above is ready
};

}  // namespace tamrok
