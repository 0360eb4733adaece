/*
 * Sums a list's running transfers into one count and byte total, and words the question asked on
 * quitting.
 */
#include "shell/transfer_activity.h"

#include <algorithm>

namespace tamrok::shell {

double TransferActivity::fraction() const {
  if (size <= 0) return 0;
  // The bytes done may pass the size: 120 of 100 gives 1.0, not 1.2.
  return std::clamp(static_cast<double>(done) / static_cast<double>(size), 0.0, 1.0);
}

TransferActivity activityOf(const std::vector<records::TransferEntry>& entries) {
  TransferActivity activity;
  for (const auto& entry : entries) {
    if (entry.State != "uploading" && entry.State != "downloading") continue;
    ++activity.running;
    // Negative counts add 0 rather than lowering the sum.
    activity.done += std::max<std::int64_t>(entry.Done, 0);
    activity.size += std::max<std::int64_t>(entry.Size, 0);
  }
  return activity;
}

std::string quitQuestion(int running) {
  if (running == 1) return "1 transfer is running. Quit anyway?";
  return std::to_string(running) + " transfers are running. Quit anyway?";
}

}  // namespace tamrok::shell
