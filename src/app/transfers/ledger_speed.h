#pragma once
// The speed of one transfer, measured from its byte counts over the last few seconds. It only
// does arithmetic on the samples it is given; the ledger feeds it and decides when a speed is
// shown at all (only while the transfer runs).

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace tamrok {

class LedgerSpeed {
 public:
  using Clock = std::chrono::steady_clock;
  // The span the speed is averaged over: long enough to smooth 32 KiB steps, short enough that
  // a change of pace shows within seconds.
  static constexpr std::chrono::milliseconds kWindow{3000};
  // A shorter span gives no figure yet: two reports a millisecond apart say nothing of a rate.
  static constexpr std::chrono::milliseconds kMinimumSpan{200};

  // Adds the count of bytes done at `now`; counts never go backwards (a restart from 0
  // begins a new measurement).
  void sample(Clock::time_point now, std::int64_t done);
  // Bytes per second over the window, whole; 0 until there is a span to measure over.
  std::int64_t bytesPerSecond() const { return speed_; }
  void reset();

 private:
  struct Sample {
    Clock::time_point at;
    std::int64_t done;
  };
  // Made at the first sample and dropped by reset(): an empty deque already holds a block of
  // memory, and a folder's ledger keeps one speed for each of its files.
  std::optional<std::deque<Sample>> samples_;
  std::int64_t speed_ = 0;
};

}  // namespace tamrok
