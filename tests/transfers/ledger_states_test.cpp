// The states an entry goes through, for single files and folders, as the transfer code, the
// peer and the user move it.
#include <functional>

#include "ledger_fixture.h"

namespace tamrok::test {
namespace {

using Step = std::function<void(TransferLedger&)>;

class LedgerStates : public LedgerFixture {};

// Both this and receiveReady() use the id "t", so the steps of a case act on one entry and the
// check can look it up by that id.
Step upload() {
  return [](TransferLedger& l) { l.uploadStarted("t", "bob", "a.txt", 100, "/src/a.txt"); };
}
// A peerStored() with no progress before it is enough to create the entry, already "ready"; the
// download cases start from here.
Step receiveReady() {
  return [](TransferLedger& l) { l.peerStored("bob", "t", "a.txt", 100); };
}

TEST_F(LedgerStates, SingleFileTransitions) {
  // Every case checks cancelledBy and error, so a case that leaves them out still demands their
  // defaults: a state reached with a stale reason or canceller fails.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* state;
    const char* cancelledBy = "";
    const char* error = "";
    std::int64_t done = -1;  // -1: not checked
  };
  // Three rules are easy to break here. uploadStored() after a cancel leaves the entry cancelled,
  // unless it carries a reason: then it goes back to "sent" and loses its canceller. Done changes
  // meaning when a receive is stored: the sender's 100 bytes drop to 0, since from then on it
  // counts the local download. And late calls are ignored: "done" withstands a peer's cancel and a
  // failure, and "paused" withstands a progress report still in flight.
  const Case cases[] = {
      // this client's sends
      {"upload running", {upload()}, "uploading"},
      {"stored by the relay",
       {upload(), [](auto& l) { l.progress("t", 40); }, [](auto& l) { l.uploadStored("t"); }},
       "sent",
       "",
       "",
       100},
      {"recipient fetched it",
       {upload(), [](auto& l) { l.uploadStored("t"); }, [](auto& l) { l.peerFetched("t"); }},
       "done"},
      {"upload failed",
       {upload(), [](auto& l) { l.failed("t", "upload error 500: boom"); }},
       "failed",
       "",
       "upload error 500: boom"},
      {"cancelled by me", {upload(), [](auto& l) { l.cancelledByMe("t"); }}, "cancelled", "me"},
      {"cancel whose DELETE failed stays sent with the reason",
       {upload(), [](auto& l) { l.cancelledByMe("t"); },
        [](auto& l) { l.uploadStored("t", "could not cancel: API error 500: x"); }},
       "sent",
       "",
       "could not cancel: API error 500: x"},
      {"a 2xx after a good cancel stays cancelled",
       {upload(), [](auto& l) { l.cancelledByMe("t"); }, [](auto& l) { l.uploadStored("t"); }},
       "cancelled",
       "me"},
      {"recipient cancelled a sent file",
       {upload(), [](auto& l) { l.uploadStored("t"); }, [](auto& l) { l.peerCancelled("t"); }},
       "cancelled",
       "peer"},
      // receives
      {"peer still uploading",
       {[](auto& l) { l.peerProgress("bob", "t", "a.txt", 100, 30); }},
       "peer-uploading",
       "",
       "",
       30},
      {"stored after the peer's progress: done counts my download",
       {[](auto& l) { l.peerProgress("bob", "t", "a.txt", 100, 100); }, receiveReady()},
       "ready",
       "",
       "",
       0},
      {"declined", {receiveReady(), [](auto& l) { l.declined("t"); }}, "declined"},
      {"downloading",
       {receiveReady(), [](auto& l) { l.downloadStarted("t", "/dl/a.txt"); },
        [](auto& l) { l.progress("t", 60); }},
       "downloading",
       "",
       "",
       60},
      {"paused",
       {receiveReady(), [](auto& l) { l.downloadStarted("t", "/dl/a.txt"); },
        [](auto& l) { l.downloadPaused("t"); }},
       "paused"},
      {"resumed and finished",
       {receiveReady(), [](auto& l) { l.downloadStarted("t", "/dl/a.txt"); },
        [](auto& l) { l.downloadPaused("t"); },
        [](auto& l) { l.downloadStarted("t", "/dl/a.txt"); },
        [](auto& l) { l.downloadFinished("t"); }},
       "done",
       "",
       "",
       100},
      {"download failed",
       {receiveReady(), [](auto& l) { l.downloadStarted("t", "/dl/a.txt"); },
        [](auto& l) { l.failed("t", "download error 500: x"); }},
       "failed",
       "",
       "download error 500: x"},
      {"sender cancelled while I was paused",
       {receiveReady(), [](auto& l) { l.downloadStarted("t", "/dl/a.txt"); },
        [](auto& l) { l.downloadPaused("t"); }, [](auto& l) { l.peerCancelled("t"); }},
       "cancelled",
       "peer"},
      {"a finished entry is not cancelled afterwards",
       {receiveReady(), [](auto& l) { l.downloadStarted("t", "/dl/a.txt"); },
        [](auto& l) { l.downloadFinished("t"); }, [](auto& l) { l.peerCancelled("t"); },
        [](auto& l) { l.failed("t", "late"); }},
       "done"},
      {"progress of a paused download does not revive it",
       {receiveReady(), [](auto& l) { l.downloadStarted("t", "/dl/a.txt"); },
        [](auto& l) { l.downloadPaused("t"); }, [](auto& l) { l.progress("t", 99); }},
       "paused"},
  };
  for (const Case& c : cases) {
    // Every case reuses the id "t", so signing in again with nothing kept has to leave the ledger
    // empty; otherwise a case would start from the end state of the one before.
    ledger_.signIn("me", {});
    for (const Step& step : c.steps) step(ledger_);
    auto entry = ledger_.find("t");
    // An absent entry ends the test here, because the lines below dereference it.
    ASSERT_TRUE(entry) << c.name;
    EXPECT_EQ(entry->State, c.state) << c.name;
    EXPECT_EQ(entry->CancelledBy, c.cancelledBy) << c.name;
    EXPECT_EQ(entry->Error, c.error) << c.name;
    if (c.done >= 0) {
      EXPECT_EQ(entry->Done, c.done) << c.name;
    }
  }
}

TEST_F(LedgerStates, EntryFieldsFromTheirSources) {
  // Bob is named before his entry exists and Carol only after hers, which covers both orders: the
  // name is looked up at creation and also filled in later.
  ledger_.setPeerName("bob", "Bob");
  ledger_.uploadStarted("s", "bob", "a.txt", 7, "/src/a.txt");
  ledger_.peerStored("carol", "r", "b.txt", 9);
  // Accepted is a flag beside the state. It is set before the download starts and must survive the
  // move to "downloading".
  ledger_.accepted("r");
  ledger_.downloadStarted("r", "/dl/b.txt");

  auto sent = ledger_.find("s");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->Direction, "send");
  EXPECT_EQ(sent->PeerName, "Bob");
  // Path is the source file for a send and the destination for a receive.
  EXPECT_EQ(sent->Path, "/src/a.txt");
  EXPECT_EQ(sent->Kind, "file");
  EXPECT_FALSE(sent->Accepted);

  auto received = ledger_.find("r");
  ASSERT_TRUE(received);
  EXPECT_EQ(received->Direction, "receive");
  EXPECT_EQ(received->PeerID, "carol");
  EXPECT_EQ(received->PeerName, "");  // not a contact: no name
  EXPECT_EQ(received->Path, "/dl/b.txt");
  EXPECT_TRUE(received->Accepted);

  // A name learnt later reaches the entries of that peer.
  ledger_.setPeerName("carol", "Carol");
  EXPECT_EQ(ledger_.find("r")->PeerName, "Carol");

  // Newest first.
  auto all = ledger_.list();
  ASSERT_EQ(all.size(), 2u);
  // Both entries were made at the same clock reading, since now_ never moved, so the order has to
  // follow creation and not the time alone.
  EXPECT_EQ(all[0].ID, "r");
  EXPECT_EQ(all[1].ID, "s");
}

// Apart from the cancel of the whole folder, the steps touch single files, and the folder's state,
// error and canceller have to be worked out from theirs.
TEST_F(LedgerStates, SendFolderRollUp) {
  struct Case {
    const char* name;
    std::vector<Step> steps;  // on files "a", "b", "c" of folder "F"
    const char* state;
    const char* cancelledBy = "";
    const char* error = "";
  };
  // The returned step captures the pointer, not the text. That holds because the ids passed in are
  // string literals, which outlive the table.
  const auto stored = [](const char* id) { return [=](TransferLedger& l) { l.uploadStored(id); }; };
  const auto fetched = [](const char* id) { return [=](TransferLedger& l) { l.peerFetched(id); }; };
  const auto fail = [](const char* id) {
    return [=](TransferLedger& l) { l.failed(id, "upload error 500"); };
  };
  const auto cancel = [](const char* id) {
    return [=](TransferLedger& l) { l.cancelledByMe(id); };
  };
  // A file still uploading keeps the folder "uploading", even beside a failed one. Next comes
  // waiting on the recipient: with "a" and "c" stored and "b" failed the folder is "sent". Only
  // once "a" and "c" are fetched does the failure show, as "1 of 3 files failed". Cancelled files
  // do not count as failures: "a" fetched with "b" and "c" cancelled makes "done".
  const Case cases[] = {
      {"just started", {}, "uploading"},
      {"one stored, the rest to go", {stored("a")}, "uploading"},
      {"all stored", {stored("a"), stored("b"), stored("c")}, "sent"},
      {"one failed while others still go", {stored("a"), fail("b")}, "uploading"},
      {"all fetched",
       {stored("a"), stored("b"), stored("c"), fetched("a"), fetched("b"), fetched("c")},
       "done"},
      {"ended with one failure",
       {stored("a"), fail("b"), stored("c"), fetched("a"), fetched("c")},
       "failed",
       "",
       "1 of 3 files failed"},
      {"all sent but one failed: still waiting on the recipient",
       {stored("a"), fail("b"), stored("c")},
       "sent"},
      {"cancelled as a whole", {[](auto& l) { l.cancelledByMe("F"); }}, "cancelled", "me"},
      {"some fetched, the rest cancelled",
       {stored("a"), fetched("a"), cancel("b"), cancel("c")},
       "done"},
  };
  for (const Case& c : cases) {
    ledger_.signIn("me", {});
    // The source paths stand in the same order as the manifest's files, and the check of Files[1]
    // below relies on that pairing.
    ledger_.folderSendStarted(manifest("F", "photos", {"a", "b", "c"}), "bob", "/src/photos",
                              {"/src/photos/a", "/src/photos/b", "/src/photos/c"});
    for (const Step& step : c.steps) step(ledger_);
    auto folder = ledger_.find("F");
    ASSERT_TRUE(folder) << c.name;
    EXPECT_EQ(folder->State, c.state) << c.name;
    EXPECT_EQ(folder->CancelledBy, c.cancelledBy) << c.name;
    EXPECT_EQ(folder->Error, c.error) << c.name;
    EXPECT_EQ(folder->Kind, "folder") << c.name;
    // The folder's size is the sum over its files: three of 10 bytes, the default of manifest().
    EXPECT_EQ(folder->Size, 30) << c.name;
    ASSERT_EQ(folder->Files.size(), 3u) << c.name;
    EXPECT_EQ(folder->Files[1].Path, "/src/photos/b") << c.name;
  }
}

TEST_F(LedgerStates, ReceiveFolderRollUp) {
  struct Case {
    const char* name;
    std::vector<Step> steps;  // on files "a", "b" of folder "F"
    const char* state;
    std::int64_t done;
  };
  // The name is left empty because the manifest has already given the file its relative path.
  const auto ready = [](const char* id) {
    return [=](TransferLedger& l) { l.peerStored("bob", id, "", 10); };
  };
  const auto start = [](const char* id) {
    return [=](TransferLedger& l) { l.downloadStarted(id, std::string("/dl/photos/") + id); };
  };
  // Done adds up the files, each counted by its own phase. While "a" is still being sent, its 5
  // bytes count; once stored it counts 0, as none of it is downloaded here yet. With "a" finished
  // and "b" just started the sum is 10, and with both finished 20. One file not yet stored keeps
  // the folder "peer-uploading". Pausing and declining also take the folder's id, and "declined"
  // holds although "b" never arrived.
  const Case cases[] = {
      {"announced", {}, "peer-uploading", 0},
      {"sender halfway through the first file",
       {[](auto& l) { l.peerProgress("bob", "a", "sub/a.txt", 10, 5); }},
       "peer-uploading",
       5},
      {"one stored, one still coming", {ready("a")}, "peer-uploading", 0},
      {"all stored", {ready("a"), ready("b")}, "ready", 0},
      {"downloading the first",
       {ready("a"), ready("b"), start("a"), [](auto& l) { l.progress("a", 4); }},
       "downloading",
       4},
      {"paused between files",
       {ready("a"), ready("b"), start("a"), [](auto& l) { l.downloadFinished("a"); }, start("b"),
        [](auto& l) { l.downloadPaused("F"); }},
       "paused",
       10},
      {"all fetched",
       {ready("a"), ready("b"), start("a"), [](auto& l) { l.downloadFinished("a"); }, start("b"),
        [](auto& l) { l.downloadFinished("b"); }},
       "done",
       20},
      {"declined as a whole", {ready("a"), [](auto& l) { l.declined("F"); }}, "declined", 0},
  };
  for (const Case& c : cases) {
    ledger_.signIn("me", {});
    ledger_.peerAnnouncedFolder("bob", manifest("F", "photos", {"a", "b"}));
    for (const Step& step : c.steps) step(ledger_);
    auto folder = ledger_.find("F");
    ASSERT_TRUE(folder) << c.name;
    EXPECT_EQ(folder->State, c.state) << c.name;
    EXPECT_EQ(folder->Done, c.done) << c.name;
    EXPECT_EQ(folder->Direction, "receive") << c.name;
    // A file's id still leads to its folder in every state, also after the folder was declined or
    // finished.
    EXPECT_EQ(ledger_.folderOf("b"), "F") << c.name;
  }
}

TEST_F(LedgerStates, AnnouncementFoldsFilesKnownOnTheirOwn) {
  // The first file's progress (or a reload) may come before the folder's announcement.
  ledger_.peerStored("bob", "a", "sub/a.txt", 10);
  ledger_.peerProgress("bob", "b", "sub/b.txt", 10, 3);
  // Discards the events that created the two loose entries, so only those of the announcement are
  // examined.
  take();
  // "c" is in the manifest but was never heard of, so known and unknown files are folded in
  // together.
  ledger_.peerAnnouncedFolder("bob", manifest("F", "photos", {"a", "b", "c"}));

  auto events = take();
  // Each loose entry must be withdrawn by its own event, or a listener that keeps a list by id
  // would show the file twice, alone and inside the folder.
  std::vector<std::string> removed;
  for (const Event& e : events) {
    if (e.name == "transfer-removed") removed.push_back(e.payload["id"]);
  }
  EXPECT_EQ(removed, (std::vector<std::string>{"a", "b"}));
  ASSERT_FALSE(events.empty());
  // The folder's update comes last, after the removals.
  EXPECT_EQ(events.back().name, "transfer-updated");
  EXPECT_EQ(events.back().payload["id"], "F");

  auto all = ledger_.list();
  // One entry is listed, yet find() still reaches "a" and "b" by id inside the folder, with the
  // state and the 3 bytes they had before.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(state("a"), "ready");
  EXPECT_EQ(state("b"), "peer-uploading");
  EXPECT_EQ(ledger_.find("b")->Done, 3);
  EXPECT_EQ(state("F"), "peer-uploading");
}

// Each list has a near miss: "sent" and "f1" are already stored, and "waiting" is ready but was
// never started. A folder appears through its running files, so "f2" is expected and "F" is not.
TEST_F(LedgerStates, RunningTransfersForSignOut) {
  ledger_.uploadStarted("up", "bob", "a", 1, "/a");
  ledger_.uploadStarted("sent", "bob", "b", 1, "/b");
  ledger_.uploadStored("sent");
  ledger_.peerStored("bob", "down", "c", 1);
  ledger_.downloadStarted("down", "/dl/c");
  ledger_.peerStored("bob", "waiting", "d", 1);
  ledger_.folderSendStarted(manifest("F", "f", {"f1", "f2"}), "bob", "/f", {});
  ledger_.uploadStored("f1");
  std::vector<std::string> uploads = ledger_.runningUploads();
  // Sorted so that the test does not depend on the order in which the ledger reports them.
  std::sort(uploads.begin(), uploads.end());
  EXPECT_EQ(uploads, (std::vector<std::string>{"f2", "up"}));
  EXPECT_EQ(ledger_.runningDownloads(), (std::vector<std::string>{"down"}));
}

}  // namespace
}  // namespace tamrok::test
