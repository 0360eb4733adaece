#include "app/transfers/ledger_speed.h"

namespace tamrok {

void LedgerSpeed::sample(Clock::time_point now, std::int64_t done) {
  if (!samples_.empty() && done < samples_.back().done) reset();
  if (!samples_.empty() && samples_.back().at == now) {
    samples_.back().done = done;
  } else {
    samples_.push_back({now, done});
  }
  // The oldest sample kept is the last one at or before the window's start, so the span
  // covers the whole window once there is that much history.
  while (samples_.size() > 2 && samples_[1].at <= now - kWindow) samples_.pop_front();
  const Sample& first = samples_.front();
  const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(now - first.at);
  if (span < kMinimumSpan) return;
  speed_ = (done - first.done) * 1000 / span.count();
}

void LedgerSpeed::reset() {
  samples_.clear();
  speed_ = 0;
}

}  // namespace tamrok
