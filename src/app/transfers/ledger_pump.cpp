/*
 * Runs a loop that ticks the ledger, saves if enough time has passed, then sleeps until the
 * ledger's next due time, the next allowed save or a wake, whichever comes first.
 */
#include "app/transfers/ledger_pump.h"

#include "support/logger.h"

namespace tamrok {

LedgerPump::LedgerPump(TransferLedger& ledger, const LedgerStore* store,
                       std::chrono::milliseconds saveInterval)
    : ledger_(ledger), store_(store), saveInterval_(saveInterval) {
  ledger_.setWake([this] { wake(); });
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

LedgerPump::~LedgerPump() { stop(); }

void LedgerPump::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wakeCv_.notify_one();
}

void LedgerPump::saveNow(bool withProgress) {
  std::lock_guard lock(saveMutex_);
  if (store_ == nullptr) return;
  // Taken under saveMutex_, so a later snapshot can't be overwritten by an earlier one.
  std::optional<TransferLedger::KeptSnapshot> kept = ledger_.takeKept(withProgress);
  if (!kept) return;
  if (Status saved = store_->save(kept->userID, kept->entries); !saved) {
    log::warn("ledger not saved", {{"error", saved.error().text}});
  }
}

void LedgerPump::stop() {
  // The wake is cleared first and the thread joined before the last tick and save, which run on
  // the caller's thread.
  ledger_.setWake({});
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  ledger_.tick();
  saveNow(/*withProgress=*/true);
}

void LedgerPump::run(std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point lastSave{};
  while (!stop.stop_requested()) {
    ledger_.tick();
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> next = ledger_.nextDue();
    if (ledger_.keptChanged()) {
      if (now - lastSave >= saveInterval_) {
        saveNow();
        // With a 1000 ms interval, a change seen 300 ms after the last save sleeps at most 700 ms
        // more.
        lastSave = Clock::now();
      } else if (!next || lastSave + saveInterval_ < *next) {
        next = lastSave + saveInterval_;
      }
    }
    std::unique_lock lock(mutex_);
    const auto woken = [this] { return woken_; };
    if (next) {
      wakeCv_.wait_until(lock, stop, *next, woken);
    } else {
      wakeCv_.wait(lock, stop, woken);
    }
    // A wake that came during the tick left this true, so the wait returned at once and nothing
    // was missed.
    woken_ = false;
  }
}

}  // namespace tamrok
