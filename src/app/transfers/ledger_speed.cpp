#include "app/transfers/ledger_speed.h"

namespace tamrok {

void LedgerSpeed::sample(Clock::time_point now, std::int64_t done) {
  if (samples_ && !samples_->empty() && done < samples_->back().done) reset();
  if (!samples_) samples_.emplace();
  std::deque<Sample>& samples = *samples_;
  if (!samples.empty() && samples.back().at == now) {
    samples.back().done = done;
  } else {
    samples.push_back({now, done});
  }
  // The oldest sample kept is the last one at or before the window's start, so the span
  // covers the whole window once there is that much history.
  while (samples.size() > 2 && samples[1].at <= now - kWindow) samples.pop_front();
  const Sample& first = samples.front();
  const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(now - first.at);
  if (span < kMinimumSpan) return;
  speed_ = (done - first.done) * 1000 / span.count();
}

void LedgerSpeed::reset() {
  samples_.reset();
  speed_ = 0;
}

}  // namespace tamrok
