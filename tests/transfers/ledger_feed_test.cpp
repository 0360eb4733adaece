// The change feed the page follows: paced per entry, state changes at once, the newest queued
// update wins, the last one always arrives, and a folder's update names only its changed files.
#include <map>
#include <thread>

#include "ledger_fixture.h"

namespace tamrok::test {
namespace {

using namespace std::chrono_literals;

class LedgerFeed : public LedgerFixture {
 protected:
  // The "done" of every update of `id` since the last call.
  std::vector<std::int64_t> updatesOf(const std::string& id) {
    std::vector<std::int64_t> out;
    for (const Event& e : take()) {
      if (e.name == "transfer-updated" && e.payload["id"] == id) out.push_back(e.payload["done"]);
    }
    return out;
  }
};

TEST_F(LedgerFeed, ProgressPacedNewestWinsLastArrives) {
  ledger_.uploadStarted("t", "bob", "a", 1000, "/a");
  EXPECT_EQ(updatesOf("t"), (std::vector<std::int64_t>{0}));  // a new entry at once

  // Within one interval only the newest of many reports goes out, once the interval is over.
  for (int done = 10; done <= 50; done += 10) ledger_.progress("t", done);
  EXPECT_TRUE(updatesOf("t").empty());
  ASSERT_TRUE(ledger_.nextDue());
  EXPECT_EQ(*ledger_.nextDue(), now_ + 100ms);
  advance(99ms);
  EXPECT_TRUE(updatesOf("t").empty());
  advance(1ms);
  EXPECT_EQ(updatesOf("t"), (std::vector<std::int64_t>{50}));
  EXPECT_FALSE(ledger_.nextDue());  // nothing waits any more

  // A report after a quiet interval goes out at once.
  advance(150ms);
  ledger_.progress("t", 60);
  EXPECT_EQ(updatesOf("t"), (std::vector<std::int64_t>{60}));

  // A state change goes out at once, carrying the newest figures, and replaces what waited.
  ledger_.progress("t", 70);
  ledger_.uploadStored("t");
  EXPECT_EQ(updatesOf("t"), (std::vector<std::int64_t>{1000}));
  advance(200ms);
  EXPECT_TRUE(updatesOf("t").empty());
}

TEST_F(LedgerFeed, EntriesArePacedApart) {
  ledger_.uploadStarted("a", "bob", "a", 100, "/a");
  ledger_.uploadStarted("b", "bob", "b", 100, "/b");
  take();
  ledger_.progress("a", 1);
  ledger_.progress("b", 1);
  EXPECT_TRUE(take().empty());
  advance(100ms);
  auto events = take();
  ASSERT_EQ(events.size(), 2u);  // one each, neither superseding the other
  EXPECT_NE(events[0].payload["id"], events[1].payload["id"]);
}

TEST_F(LedgerFeed, FolderUpdatesCarryOnlyChangedFiles) {
  ledger_.folderSendStarted(manifest("F", "f", {"a", "b", "c"}), "bob", "/f", {});
  auto first = take();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].payload["files"].size(), 3u);  // new: every file

  advance(150ms);
  ledger_.progress("a", 5);  // goes out at once: the interval is over
  ledger_.progress("a", 10);
  ledger_.uploadStored("a");
  ledger_.progress("b", 2);
  auto immediate = take();
  ASSERT_EQ(immediate.size(), 1u);
  EXPECT_EQ(immediate[0].payload["files"].size(), 1u);
  advance(100ms);
  auto paced = take();
  ASSERT_EQ(paced.size(), 1u);
  const json::Value& files = paced[0].payload["files"];
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]["id"], "a");
  EXPECT_EQ(files[0]["state"], "sent");
  EXPECT_EQ(files[1]["id"], "b");
  EXPECT_EQ(files[1]["done"], 2);
  // The folder's own figures are whole.
  EXPECT_EQ(paced[0].payload["done"], 12);
  EXPECT_EQ(paced[0].payload["state"], "uploading");

  // The full list still holds every file.
  EXPECT_EQ(ledger_.find("F")->Files.size(), 3u);
}

TEST_F(LedgerFeed, FolderStateChangeAtOnce) {
  ledger_.folderSendStarted(manifest("F", "f", {"a", "b"}), "bob", "/f", {});
  ledger_.uploadStored("a");
  take();
  ledger_.uploadStored("b");  // the folder becomes "sent": not held back
  auto events = take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload["state"], "sent");
  EXPECT_EQ(events[0].payload["files"].size(), 2u);  // a's change waited; it goes with b's
}

TEST_F(LedgerFeed, DismissRemovesFinishedOnly) {
  ledger_.uploadStarted("run", "bob", "a", 1, "/a");
  ledger_.uploadStarted("sent", "bob", "b", 1, "/b");
  ledger_.uploadStored("sent");
  ledger_.peerStored("bob", "r", "c", 1);
  ledger_.declined("r");
  ledger_.progress("run", 1);  // an update waits
  take();

  Status running = ledger_.dismiss("run");
  ASSERT_FALSE(running.ok());
  EXPECT_EQ(running.error().text, "transfer is still running: run");

  for (const char* id : {"sent", "r"}) {
    ASSERT_TRUE(ledger_.dismiss(id).ok()) << id;
    auto events = take();
    ASSERT_EQ(events.size(), 1u) << id;
    EXPECT_EQ(events[0].name, "transfer-removed");
    EXPECT_EQ(events[0].payload, json::Value::parse(std::string(R"({"id":")") + id + "\"}"));
    EXPECT_FALSE(ledger_.find(id));
  }
  EXPECT_TRUE(ledger_.dismiss("never-known").ok());

  // A queued update of a removed entry is not sent after its removal.
  ledger_.uploadStarted("x", "bob", "x", 9, "/x");
  ledger_.failed("x", "boom");
  take();
  ledger_.setPeerName("bob", "Bob");  // a paced change: it waits
  ASSERT_TRUE(ledger_.dismiss("x").ok());
  advance(200ms);
  auto events = take();
  int removed = 0;
  for (const Event& e : events) {
    if (e.payload["id"] != "x") continue;
    EXPECT_EQ(e.name, "transfer-removed");
    ++removed;
  }
  EXPECT_EQ(removed, 1);
}

TEST_F(LedgerFeed, EventsLeaveInOrderFromManyThreads) {
  // Each thread's updates of its own entry arrive in the order it made them.
  TransferLedger ledger(
      [this](std::string_view name, const json::Value& payload) {
        events_.push_back({std::string(name), payload});
      },
      TransferLedger::Options{[this] { return now_; }, std::chrono::milliseconds(0), kStall});
  ledger.signIn("me", {});
  constexpr int kThreads = 4, kSteps = 500;
  for (int t = 0; t < kThreads; ++t) {
    ledger.uploadStarted("t" + std::to_string(t), "bob", "a", kSteps, "/a");
  }
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&ledger, t] {
        for (int i = 1; i <= kSteps; ++i) ledger.progress("t" + std::to_string(t), i);
      });
    }
  }
  std::map<std::string, std::int64_t> last;
  for (const Event& e : events_) {
    const std::string id = e.payload["id"];
    const std::int64_t done = e.payload["done"];
    EXPECT_GE(done, last[id]) << id;
    last[id] = done;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(last["t" + std::to_string(t)], kSteps);
}

}  // namespace
}  // namespace tamrok::test
