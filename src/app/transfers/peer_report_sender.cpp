#include "app/transfers/peer_report_sender.h"

#include <utility>

namespace tamrok {

PeerReportSender::PeerReportSender(Send send, std::chrono::milliseconds interval)
    : send_(std::move(send)), interval_(interval), timing_(interval) {}

PeerReportSender::~PeerReportSender() {
  if (timer_.joinable()) {
    timer_.request_stop();
    wake_.notify_all();
    timer_.join();
  }
}

void PeerReportSender::report(std::int64_t written, std::int64_t total) {
  std::lock_guard lock(mutex_);
  const auto now = PeerReportTiming::Clock::now();
  if (timing_.due(written, total, now)) {
    held_.reset();
    lastSent_ = now;
    send_(written);
    return;
  }
  held_ = written;
  if (!timer_.joinable()) {
    timer_ = std::jthread([this](std::stop_token stop) { runTimer(std::move(stop)); });
  }
  wake_.notify_all();
}

void PeerReportSender::finish() {
  std::lock_guard lock(mutex_);
  if (timing_.dueAtEnd() && held_) send_(*held_);
  held_.reset();
}

void PeerReportSender::runTimer(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (!held_) {
      wake_.wait(lock, stop, [this] { return held_.has_value(); });
      continue;
    }
    const auto due = lastSent_ + interval_;
    // Woken early by a newer report, which may have been sent itself (held_ cleared) or held.
    if (wake_.wait_until(lock, stop, due,
                         [this, due] { return !held_ || lastSent_ + interval_ != due; })) {
      continue;
    }
    if (stop.stop_requested()) break;
    // The reads stalled for a whole interval: the newest held report goes now, and counts as a
    // send for the timing's pace.
    const auto now = PeerReportTiming::Clock::now();
    timing_.sentAt(now);
    lastSent_ = now;
    send_(*held_);
    held_.reset();
  }
}

}  // namespace tamrok
