// The pump's thread: queued updates go out without another change to push them, and the kept
// receives reach the disk after a change and at stop.
#include "app/transfers/ledger_pump.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "helpers/temp_dir.h"

namespace tamrok::test {
namespace {

using namespace std::chrono_literals;

class LedgerPumpTest : public ::testing::Test {
 protected:
  // Waits (bounded) until `done` holds; true when it did.
  template <class Pred>
  bool waitFor(Pred done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, done);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::int64_t> doneSeen_;  // "done" of every update, guarded by mutex_
  TempDir dir_;
  LedgerStore store_{dir_.str()};
  TransferLedger ledger_{[this](std::string_view, const json::Value& payload) {
    {
      std::lock_guard lock(mutex_);
      if (payload.contains("done")) doneSeen_.push_back(payload["done"]);
    }
    changed_.notify_all();
  }};
};

TEST_F(LedgerPumpTest, QueuedUpdateGoesOutOnItsOwn) {
  LedgerPump pump(ledger_, &store_);
  ledger_.signIn("me", {});
  ledger_.uploadStarted("t", "bob", "a", 100, "/a");
  ledger_.progress("t", 1);  // within the interval: held
  ledger_.progress("t", 2);  // replaces it
  EXPECT_TRUE(waitFor([this] { return !doneSeen_.empty() && doneSeen_.back() == 2; }));
  std::lock_guard lock(mutex_);
  EXPECT_EQ(doneSeen_, (std::vector<std::int64_t>{0, 2}));
}

TEST_F(LedgerPumpTest, KeptReceivesSavedAfterChangeAndAtStop) {
  LedgerPump pump(ledger_, &store_, 20ms);
  ledger_.signIn("me", {});
  ledger_.peerStored("bob", "r", "r.bin", 5);
  bool saved = false;
  for (int i = 0; i < 500 && !saved; ++i) {
    saved = store_.load("me").size() == 1;
    if (!saved) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(saved);

  ledger_.declined("r");
  pump.stop();  // whatever the interval, the last change is written
  auto loaded = store_.load("me");
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].entry.State, "declined");
}

}  // namespace
}  // namespace tamrok::test
