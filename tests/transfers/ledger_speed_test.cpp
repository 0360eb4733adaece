// Speeds as the page reads them: measured over the last seconds, whole bytes per second, zero
// once a transfer stops, and a folder's speed carried by its running files.
#include "app/transfers/ledger_speed.h"

#include "ledger_fixture.h"

namespace tamrok::test {
namespace {

using namespace std::chrono_literals;

// Adds nothing to the fixture; it gives the cases that go through a whole ledger a suite apart
// from those that feed the meter alone.
class LedgerSpeedTest : public LedgerFixture {};

TEST(LedgerSpeedMeter, MeasuredOverTheWindow) {
  using Clock = LedgerSpeed::Clock;
  // Samples are offsets from a common start paired with the running total of bytes, not the bytes
  // gained since the previous sample.
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::int64_t>> samples;  // ms since start, bytes done
    std::int64_t want;
  };
  // 1000 bytes in 300 ms is 3333.3 a second, cut to 3333. In the window case the average since the
  // start would be 6030 / 6 = 1005; the wanted 2000 needs the slow first seconds gone. After the
  // count falls from 5000 to 0, only the samples at 1100 and 1200 ms remain, and a 100 ms span is
  // too short to give a speed.
  const Case cases[] = {
      {"one sample says nothing", {{0, 1000}}, 0},
      {"too short a span", {{0, 0}, {100, 5000}}, 0},
      {"steady 1 MB/s", {{0, 0}, {500, 500'000}, {1000, 1'000'000}}, 1'000'000},
      {"whole numbers", {{0, 0}, {300, 1000}}, 3333},
      {"old samples leave the window",
       {{0, 0}, {1000, 10}, {2000, 20}, {3000, 30}, {4000, 2030}, {5000, 4030}, {6000, 6030}},
       2000},
      {"a count going back starts over", {{0, 0}, {1000, 5000}, {1100, 0}, {1200, 100}}, 0},
  };
  for (const Case& c : cases) {
    LedgerSpeed speed;
    const Clock::time_point start{std::chrono::hours(1)};
    for (auto [ms, done] : c.samples) speed.sample(start + std::chrono::milliseconds(ms), done);
    EXPECT_EQ(speed.bytesPerSecond(), c.want) << c.name;
  }
}

TEST_F(LedgerSpeedTest, ShownWhileRunningOnly) {
  ledger_.peerStored("bob", "t", "a", 10'000'000);
  ledger_.downloadStarted("t", "/dl/a");
  for (int i = 1; i <= 10; ++i) {
    // The clock is moved directly, without a tick, so the speed comes from progress() alone:
    // 100,000 bytes every 100 ms is 1,000,000 a second.
    now_ += 100ms;
    ledger_.progress("t", i * 100'000);
  }
  EXPECT_EQ(ledger_.find("t")->Speed, 1'000'000);
  ledger_.downloadPaused("t");
  EXPECT_EQ(ledger_.find("t")->Speed, 0);
}

TEST_F(LedgerSpeedTest, FolderSpeedGoesOnPastAFailedFile) {
  ledger_.folderSendStarted(manifest("F", "f", {"a", "b"}, 10'000'000), "bob", "/f", {});
  for (int i = 1; i <= 5; ++i) {
    now_ += 100ms;
    ledger_.progress("a", i * 50'000);
  }
  ledger_.failed("a", "upload error 500");
  EXPECT_EQ(ledger_.find("a")->Speed, 0);
  // Three seconds of "b" alone follow, so the folder must end on b's own rate, with nothing left
  // of the 500,000 a second that "a" ran at before it failed.
  for (int i = 1; i <= 30; ++i) {
    now_ += 100ms;
    ledger_.progress("b", i * 100'000);
  }
  auto folder = ledger_.find("F");
  EXPECT_EQ(folder->State, "uploading");
  EXPECT_EQ(folder->Speed, 1'000'000);
  EXPECT_EQ(ledger_.find("b")->Speed, 1'000'000);
}

}  // namespace
}  // namespace tamrok::test
