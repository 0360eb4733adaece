#include "app/transfers/peer_report_timing.h"

namespace tamrok {

bool PeerReportTiming::due(std::int64_t written, std::int64_t total, Clock::time_point now) {
  // A file that grows while it is read reports "complete" on every later read; only the first
  // of those skips the interval.
  const bool firstComplete = written >= total && !sentComplete_;
  if (!sentAny_ || firstComplete || now - lastSent_ >= interval_) {
    if (written >= total) sentComplete_ = true;
    sent(now);
    return true;
  }
  heldBack_ = true;
  return false;
}

bool PeerReportTiming::dueAtEnd() {
  if (!heldBack_) return false;
  heldBack_ = false;
  return true;
}

void PeerReportTiming::sentAt(Clock::time_point now) { sent(now); }

void PeerReportTiming::sent(Clock::time_point now) {
  sentAny_ = true;
  heldBack_ = false;
  lastSent_ = now;
}

}  // namespace tamrok
