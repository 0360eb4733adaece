// A peer's upload that stops reporting, or whose realtime link drops, reads "interrupted" until
// the sender's next report.
#include <cstdlib>

#include "ledger_fixture.h"

namespace tamrok::test {
namespace {

using namespace std::chrono_literals;

class LedgerStall : public LedgerFixture {};

TEST_F(LedgerStall, SilentSenderInterruptedThenBack) {
  ledger_.peerProgress("bob", "t", "a.txt", 100, 10);
  // nextDue() is the moment the ledger next needs a tick; for a peer's upload that is its last
  // report plus kStall.
  EXPECT_EQ(*ledger_.nextDue(), now_ + kStall);

  advance(kStall - 1ms);
  EXPECT_EQ(state("t"), "peer-uploading");
  ledger_.peerProgress("bob", "t", "a.txt", 100, 20);  // the clock starts over
  // By now 119,998 ms have passed since the first report but only 59,999 since the second, so the
  // entry must still read as running.
  advance(kStall - 1ms);
  EXPECT_EQ(state("t"), "peer-uploading");
  // Drops the events of the progress reports, so that the count below covers the interruption
  // alone.
  take();
  // This brings the silence to exactly 60,000 ms: the limit itself already counts as a stall.
  advance(1ms);
  EXPECT_EQ(state("t"), "interrupted");
  auto events = take();
  ASSERT_EQ(events.size(), 1u);  // at once: a state change
  EXPECT_EQ(events[0].payload["state"], "interrupted");
  EXPECT_EQ(events[0].payload["speed"], 0);
  EXPECT_FALSE(ledger_.nextDue());  // nothing more to wait for until a report

  ledger_.peerProgress("bob", "t", "a.txt", 100, 30);
  EXPECT_EQ(state("t"), "peer-uploading");
  EXPECT_EQ(ledger_.find("t")->Done, 30);
  ledger_.peerStored("bob", "t", "a.txt", 100);
  EXPECT_EQ(state("t"), "ready");
  EXPECT_FALSE(ledger_.nextDue());
  // Two full intervals of silence change nothing, because the stored file left no deadline behind.
  advance(kStall * 2);
  EXPECT_EQ(state("t"), "ready");  // a stored file never stalls
}

TEST_F(LedgerStall, FolderStallsAsOneAndStoredFilesCount) {
  ledger_.peerAnnouncedFolder("bob", manifest("F", "f", {"a", "b", "c"}));
  // Empty files send no progress; each stored one is a sign of life too.
  advance(kStall - 1ms);
  ledger_.peerStored("bob", "a", "", 0);
  advance(kStall - 1ms);
  EXPECT_EQ(state("F"), "peer-uploading");
  // Silence is counted from the storing of "a", not from the announcement, and reaches 60,000 ms
  // here.
  advance(1ms);
  EXPECT_EQ(state("F"), "interrupted");
  // Only the files still on their way are interrupted; "a" is already stored and can be downloaded
  // whatever the sender does.
  EXPECT_EQ(state("a"), "ready");
  EXPECT_EQ(state("b"), "interrupted");
  EXPECT_EQ(state("c"), "interrupted");

  // A report on "b" brings "c" back too, though nothing was heard of "c" itself: the files of a
  // folder share one sign of life.
  ledger_.peerProgress("bob", "b", "", 10, 1);
  EXPECT_EQ(state("F"), "peer-uploading");
  EXPECT_EQ(state("c"), "peer-uploading");
  ledger_.peerStored("bob", "b", "", 10);
  ledger_.peerStored("bob", "c", "", 10);
  EXPECT_EQ(state("F"), "ready");
  EXPECT_FALSE(ledger_.nextDue());
}

TEST_F(LedgerStall, LinkDropInterruptsRunningPeerUploadsOnly) {
  ledger_.peerProgress("bob", "running", "a", 100, 1);
  ledger_.peerStored("bob", "stored", "b", 100);
  ledger_.uploadStarted("mine", "bob", "c", 100, "/c");
  // The clock has not moved since the reports, so the interruption comes from the drop itself and
  // not from the stall interval.
  ledger_.linkDropped();
  EXPECT_EQ(state("running"), "interrupted");
  EXPECT_EQ(state("stored"), "ready");
  // This client's own upload is left alone; its state does not depend on hearing from a peer.
  EXPECT_EQ(state("mine"), "uploading");
  ledger_.peerProgress("bob", "running", "a", 100, 2);
  EXPECT_EQ(state("running"), "peer-uploading");
}

TEST(LedgerStallInterval, FromTheEnvironment) {
  struct Case {
    const char* value;  // nullptr: unset
    std::chrono::milliseconds want;
  };
  // Only a whole positive number of seconds is taken. "2s" is refused outright rather than read as
  // 2, and zero or a negative number falls back to one minute, so the setting cannot switch the
  // stall check off.
  const Case cases[] = {
      {nullptr, std::chrono::minutes(1)}, {"3", std::chrono::seconds(3)},
      {"0", std::chrono::minutes(1)},     {"-5", std::chrono::minutes(1)},
      {"2s", std::chrono::minutes(1)},    {"", std::chrono::minutes(1)},
  };
  for (const Case& c : cases) {
    // setenv() needs a string, so the null case has to remove the variable instead. The
    // environment belongs to the whole process, which is why each case sets its own value and the
    // last line clears it.
    if (c.value) {
      ::setenv("TAMROK_PEER_STALL_SECONDS", c.value, 1);
    } else {
      ::unsetenv("TAMROK_PEER_STALL_SECONDS");
    }
    EXPECT_EQ(TransferLedger::stallIntervalFromEnvironment(), c.want)
        << (c.value ? c.value : "unset");
  }
  ::unsetenv("TAMROK_PEER_STALL_SECONDS");
}

}  // namespace
}  // namespace tamrok::test
