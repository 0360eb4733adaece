/*
 * Checks how a list of transfers is reduced to the number that are running and their summed bytes,
 * from which fraction() gives the overall progress, and how such a number is worded in the
 * question asked before quitting.
 */
#include "shell/transfer_activity.h"

#include <gtest/gtest.h>

namespace tamrok::shell {
namespace {

records::TransferEntry entry(const char* state, std::int64_t done, std::int64_t size) {
  records::TransferEntry e;
  e.State = state;
  e.Done = done;
  e.Size = size;
  return e;
}

TEST(TransferActivity, OnlyThisClientsRunningTransfersCount) {
  struct Case {
    const char* what;
    std::vector<records::TransferEntry> entries;
    // Holds the running count, the bytes done and the total size. For the upload and the download
    // that is 25 + 75 = 100 of 100 + 100 = 200, so 0.5; the finished entry adds nothing to either
    // sum. A total of 0 gives 0 instead of a division by zero, and 12 of 10 is capped at 1
    // although the sums stay as they are.
    TransferActivity want;
    double fraction;
  } cases[] = {
      {"nothing", {}, {0, 0, 0}, 0},
      {"finished, waiting and paused ones do not run",
       {entry("done", 5, 5), entry("sent", 5, 5), entry("ready", 0, 9), entry("paused", 3, 9),
        entry("failed", 1, 9), entry("interrupted", 1, 9)},
       {0, 0, 0},
       0},
      // A peer still sending to this user keeps nothing of this client's running.
      {"a peer's upload", {entry("peer-uploading", 1, 10)}, {0, 0, 0}, 0},
      {"an upload and a download",
       {entry("uploading", 25, 100), entry("downloading", 75, 100), entry("done", 1, 1)},
       {2, 100, 200},
       0.5},
      {"sizes not known yet", {entry("downloading", 0, 0)}, {1, 0, 0}, 0},
      {"more done than announced stays at 1", {entry("uploading", 12, 10)}, {1, 12, 10}, 1},
  };
  for (const auto& c : cases) {
    TransferActivity got = activityOf(c.entries);
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_DOUBLE_EQ(got.fraction(), c.fraction) << c.what;
  }
}

TEST(TransferActivity, TheQuestionCountsTransfers) {
  EXPECT_EQ(quitQuestion(1), "1 transfer is running. Quit anyway?");
  EXPECT_EQ(quitQuestion(2), "2 transfers are running. Quit anyway?");
  EXPECT_EQ(quitQuestion(12), "12 transfers are running. Quit anyway?");
}

}  // namespace
}  // namespace tamrok::shell
