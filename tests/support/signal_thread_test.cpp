#include "support/signal_thread.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tamrok {
namespace {

using namespace std::chrono_literals;

// Counts the action's runs and lets the test wait for the count it expects.
struct Runs {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;

  std::function<void()> action() {
    return [this] {
      std::lock_guard lock(mutex);
      ++count;
      changed.notify_all();
    };
  }
  bool waitFor(int want) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return count >= want; });
  }
  int now() {
    std::lock_guard lock(mutex);
    return count;
  }
};

TEST(SignalWatch, SignalsBeforeTheActionAreKeptAndRunOnceWhenItIsSet) {
  SignalWatch watch;
  Runs runs;
  // Still starting: nothing to run yet.
  ASSERT_EQ(::raise(SIGTERM), 0);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!watch.signalKept() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(watch.signalKept());
  watch.setAction(runs.action());
  // Done before setAction() returned: the caller's next step finds it done.
  EXPECT_EQ(runs.now(), 1);
  EXPECT_FALSE(watch.signalKept());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(runs.now(), 1);

  // Once set, each signal runs it.
  ASSERT_EQ(::raise(SIGINT), 0);
  EXPECT_TRUE(runs.waitFor(2));
}

TEST(SignalWatch, NoSignalMeansNoRunAndClearedMeansIgnored) {
  SignalWatch watch;
  Runs runs;
  watch.setAction(runs.action());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(runs.now(), 0);

  watch.clearAction();
  ASSERT_EQ(::raise(SIGTERM), 0);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(watch.signalKept());
  // A signal after the end is not kept for a later action either.
  watch.setAction(runs.action());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(runs.now(), 0);
}

}  // namespace
}  // namespace tamrok
