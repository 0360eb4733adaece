#pragma once
// Which of an upload's progress reports also go to the recipient over the realtime channel.
// The page gets every report (one per read); the recipient's copy costs the service a parse
// and a forward per message, so it gets the first, then at most one per interval, the first
// report with all bytes read at once, and, at the end of the file, the newest report held back
// since the last one sent. Only the timing is decided here: building and sending the message is
// the caller's (PeerReportSender). One instance per upload, used by one thread at a time.

#include <chrono>
#include <cstdint>

namespace tamrok {

class PeerReportTiming {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{100};

  explicit PeerReportTiming(std::chrono::milliseconds interval = kInterval) : interval_(interval) {}

  // For a report after a read that delivered bytes: true when it is to be sent now.
  bool due(std::int64_t written, std::int64_t total, Clock::time_point now = Clock::now());
  // At the end of the file: true when the newest report was held back and is to be sent now.
  bool dueAtEnd();
  // A held report was sent by other means at `now` (a stalled upload's timer); the interval
  // counts from here.
  void sentAt(Clock::time_point now);

 private:
  void sent(Clock::time_point now);

  std::chrono::milliseconds interval_;
  bool sentAny_ = false;
  bool sentComplete_ = false;
  bool heldBack_ = false;
  Clock::time_point lastSent_{};
};

}  // namespace tamrok
