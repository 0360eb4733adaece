// List reloads merged into the ledger, never undoing a newer decision, and what a paused or
// failed download can be continued from.
#include "ledger_fixture.h"

namespace tamrok::test {
namespace {

class LedgerReload : public LedgerFixture {
 protected:
  static records::Transfer listed(const std::string& id, const std::string& status,
                                  const std::string& sender = "bob") {
    records::Transfer t;
    t.ID = id;
    t.SenderID = sender;
    t.RecipientID = "me";
    t.Filename = id + ".bin";
    t.FileSize = 42;
    t.Status = status;
    return t;
  }
};

TEST_F(LedgerReload, IncomingAddsMarksAndDrops) {
  ledger_.peerProgress("bob", "stored-meanwhile", "x", 42, 40);
  ledger_.peerStored("bob", "gone", "g", 1);
  ledger_.peerStored("bob", "downloading", "d", 1);
  ledger_.downloadStarted("downloading", "/dl/d");
  const auto ticket = ledger_.beginReload();
  ledger_.applyIncoming(ticket,
                        {listed("new", "pending"), listed("accepted-elsewhere", "in_progress"),
                         listed("stored-meanwhile", "pending")});

  EXPECT_EQ(state("new"), "ready");
  EXPECT_EQ(ledger_.find("new")->PeerID, "bob");
  EXPECT_EQ(ledger_.find("new")->Size, 42);
  EXPECT_FALSE(ledger_.find("new")->Accepted);
  EXPECT_TRUE(ledger_.find("accepted-elsewhere")->Accepted);
  EXPECT_EQ(state("stored-meanwhile"), "ready");
  EXPECT_EQ(state("gone"), "");  // waiting here, no longer there
  EXPECT_EQ(state("downloading"), "downloading");
}

TEST_F(LedgerReload, OlderReloadNeverUndoesNewerDecision) {
  ledger_.peerStored("bob", "d", "d", 1);
  ledger_.peerStored("bob", "a", "a", 1);
  ledger_.peerProgress("bob", "p", "p", 10, 1);
  const auto ticket = ledger_.beginReload();  // the request leaves...
  ledger_.declined("d");                      // ...the user decides meanwhile...
  ledger_.accepted("a");
  ledger_.peerStored("bob", "late", "l", 1);  // ...and a file arrives after the request left.
  // ...then the answer, from before the decisions, lands.
  ledger_.applyIncoming(ticket, {listed("p", "pending")});
  ledger_.applyHistory(ticket, {listed("d", "pending"), listed("a", "declined")});

  EXPECT_EQ(state("d"), "declined");
  EXPECT_EQ(state("a"), "ready");
  EXPECT_TRUE(ledger_.find("a")->Accepted);
  EXPECT_EQ(state("late"), "ready");  // not dropped for missing from an older list
  EXPECT_EQ(state("p"), "ready");     // unchanged since: the reload applies

  // The same answer from a reload that began after the decisions applies.
  ledger_.applyHistory(ledger_.beginReload(), {listed("a", "declined")});
  EXPECT_EQ(state("a"), "declined");
}

TEST_F(LedgerReload, HistoryEndsWaitingEntriesOnly) {
  struct Case {
    const char* status;
    const char* sendState;  // a sent file after the history says `status`
  };
  const Case cases[] = {{"completed", "done"},
                        {"declined", "declined"},
                        {"cancelled", "cancelled"},
                        {"failed", "failed"},
                        {"pending", "sent"}};
  for (const Case& c : cases) {
    ledger_.signIn("me", {});
    ledger_.uploadStarted("s", "bob", "s", 42, "/s");
    ledger_.uploadStored("s");
    ledger_.uploadStarted("running", "bob", "r", 42, "/r");
    ledger_.applyHistory(ledger_.beginReload(), {listed("s", c.status), listed("running", c.status),
                                                 listed("unknown", c.status)});
    EXPECT_EQ(state("s"), c.sendState) << c.status;
    EXPECT_EQ(state("running"), "uploading") << c.status;  // its upload knows better
    EXPECT_EQ(state("unknown"), "") << c.status;
  }
}

TEST_F(LedgerReload, ResumePlans) {
  ledger_.peerStored("bob", "paused", "p", 10);
  ledger_.downloadStarted("paused", "/dl/p");
  ledger_.downloadPaused("paused");
  ledger_.peerStored("bob", "failed", "f", 10);
  ledger_.downloadStarted("failed", "/dl/f");
  ledger_.failed("failed", "download request failed: x");
  ledger_.peerStored("bob", "ready", "r", 10);
  ledger_.uploadStarted("mine", "bob", "m", 10, "/m");
  ledger_.cancelledByMe("mine");

  ledger_.peerAnnouncedFolder("bob", manifest("F", "photos", {"a", "b", "c"}));
  for (const char* id : {"a", "b", "c"}) ledger_.peerStored("bob", id, "", 10);
  ledger_.folderDownloadStarted("F", "/dl", "photos");
  ledger_.downloadStarted("a", "/dl/photos/sub/a.txt");
  ledger_.downloadFinished("a");
  ledger_.downloadStarted("b", "/dl/photos/sub/b.txt");
  ledger_.downloadPaused("b");

  auto file = ledger_.resumePlan("paused");
  ASSERT_TRUE(file.ok());
  EXPECT_FALSE(file->folder);
  EXPECT_EQ(file->destination, "/dl/p");
  ASSERT_TRUE(ledger_.resumePlan("failed").ok());

  for (const char* id : {"ready", "mine", "unknown"}) {
    auto none = ledger_.resumePlan(id);
    ASSERT_FALSE(none.ok()) << id;
    EXPECT_EQ(none.error().text, std::string("nothing to resume: ") + id);
  }

  // The folder, also through one of its files: the files not done yet, in order.
  for (const char* id : {"F", "c"}) {
    auto folder = ledger_.resumePlan(id);
    ASSERT_TRUE(folder.ok()) << id;
    EXPECT_TRUE(folder->folder);
    EXPECT_EQ(folder->id, "F");
    EXPECT_EQ(folder->rootDir, "/dl");
    EXPECT_EQ(folder->folderName, "photos");
    ASSERT_EQ(folder->files.size(), 2u);
    EXPECT_EQ(folder->files[0].TransferId, "b");
    EXPECT_EQ(folder->files[0].RelativePath, "sub/b.txt");
    EXPECT_EQ(folder->files[1].TransferId, "c");
  }
  EXPECT_EQ(ledger_.find("F")->Path, "/dl/photos");
}

}  // namespace
}  // namespace tamrok::test
