#pragma once
// Sends an upload's progress to the recipient at the pace a PeerReportTiming sets, and makes
// sure a report held back is not held for ever: when the reads stall (the network stopped
// taking bytes), the newest held report goes out one interval after the last one sent, from a
// timer thread of its own, so the recipient's card shows where the upload stands. Sends are
// serialized under one lock, so they reach the send queue oldest first.
//
// Not responsible for building or delivering the message: `send(written)` does that (and must
// be cheap: it runs under the sender's lock). One instance per upload; report() and finish()
// from one thread; the timer thread is started on the first report held back and joined by
// the destructor, which drops a report still held (an upload that failed says nothing more).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "app/transfers/peer_report_timing.h"

namespace tamrok {

class PeerReportSender {
 public:
  using Send = std::function<void(std::int64_t written)>;

  explicit PeerReportSender(Send send,
                            std::chrono::milliseconds interval = PeerReportTiming::kInterval);
  ~PeerReportSender();
  PeerReportSender(const PeerReportSender&) = delete;
  PeerReportSender& operator=(const PeerReportSender&) = delete;

  // After a read that delivered bytes: sends now, or holds `written` for later.
  void report(std::int64_t written, std::int64_t total);
  // At the end of the file: sends the held report, if any, now.
  void finish();

 private:
  void runTimer(std::stop_token stop);

  Send send_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  PeerReportTiming timing_;                         // guarded by mutex_
  std::optional<std::int64_t> held_;                // guarded by mutex_
  PeerReportTiming::Clock::time_point lastSent_{};  // guarded by mutex_
  std::jthread timer_;                              // last: stopped and joined first
};

}  // namespace tamrok
