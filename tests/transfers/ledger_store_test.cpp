// The receives kept on disk per user: private folder and file, atomic replacement, bounded,
// read back at sign-in with what was running stopped.
#include "app/transfers/ledger_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/transfers/transfer_ledger.h"
#include "helpers/temp_dir.h"
#include "ledger_fixture.h"

namespace tamrok::test {
namespace {

namespace fs = std::filesystem;

// The mask drops the file type bits, so folders and files compare against plain permissions. A
// failed stat() is only recorded, since a fatal assertion cannot be used in a function that
// returns a value; the zeroed struct then yields 0.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

KeptEntry kept(const std::string& id, const std::string& state) {
  KeptEntry k;
  k.entry.ID = id;
  k.entry.Direction = "receive";
  k.entry.Kind = "file";
  k.entry.State = state;
  k.entry.Path = "/dl/" + id;
  return k;
}

// Reads raw bytes, whitespace included, to look at what is on disk without going through the
// store's own parser.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LedgerStoreFiles, NamesEscapedAsOneFileName) {
  struct Case {
    const char* userID;
    const char* fileName;
  };
  // All but letters, digits, "-" and "_" becomes %XX, byte by byte, so a two-byte UTF-8 letter
  // gives two escapes. Dots and slashes are escaped as well, which keeps "../" in an id from
  // leading out of the folder.
  const Case cases[] = {
      {"user-1_A", "user-1_A.json"},
      {"../etc/passwd", "%2E%2E%2Fetc%2Fpasswd.json"},
      {"a b.c", "a%20b%2Ec.json"},
      {"\xc3\xa9", "%C3%A9.json"},
  };
  const LedgerStore store("/data/tamrok/ledger");
  for (const Case& c : cases) {
    EXPECT_EQ(store.pathFor(c.userID), std::string("/data/tamrok/ledger/") + c.fileName);
  }
  EXPECT_EQ(ledgerFolderBeside("/data/tamrok/transfers"), "/data/tamrok/ledger");
}

TEST(LedgerStoreFiles, PrivateAtomicAndReadBack) {
  TempDir dir;
  // None of these three levels exists yet, so save() has to create the whole chain.
  const std::string folder = (dir.path() / "share" / "tamrok" / "ledger").string();
  const LedgerStore store(folder);
  KeptEntry folderEntry = kept("F", "paused");
  folderEntry.entry.Kind = "folder";
  folderEntry.entry.Files = {kept("f1", "done").entry, kept("f2", "paused").entry};
  folderEntry.downloadRoot = "/dl";
  folderEntry.downloadName = "photos";
  // A folder with nested files and its download root and name goes in beside a plain file, because
  // the comparison after loading is on whole entries.
  const std::vector<KeptEntry> entries = {folderEntry, kept("t", "done")};

  ASSERT_TRUE(store.save("user-1", entries).ok());
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(store.pathFor("user-1")), 0600u);
  EXPECT_EQ(store.load("user-1"), entries);
  // A user without a file gets an empty list, not an error.
  EXPECT_TRUE(store.load("someone-else").empty());

  // A second save replaces the file whole and leaves no temporary file behind.
  ASSERT_TRUE(store.save("user-1", {kept("t", "done")}).ok());
  EXPECT_EQ(store.load("user-1").size(), 1u);
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename());
  EXPECT_EQ(names, (std::vector<std::string>{"user-1.json"}));

  // A folder made earlier with looser bits is tightened.
  ::chmod(folder.c_str(), 0755);
  ASSERT_TRUE(store.save("user-1", {}).ok());
  EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(LedgerStoreFiles, UnreadableFilesGiveNothing) {
  TempDir dir;
  const LedgerStore store(dir.str());
  // Some of these are valid JSON of the wrong shape: an array or null at the top, or "entries" as
  // an object instead of an array.
  const char* broken[] = {"", "{", "[]", R"({"entries":{}})", "null"};
  for (const char* text : broken) {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // load() opens the file.
    std::ofstream(store.pathFor("u")) << text;
    EXPECT_TRUE(store.load("u").empty()) << text;
  }
  // One bad entry does not cost the others.
  std::ofstream(store.pathFor("u"))
      << R"({"format":1,"entries":[{"id":"a","state":"done"},{"id":7},{"state":"done"},"x"]})";
  auto loaded = store.load("u");
  // Of the four items only the first counts: the others have a numeric id, no id, and no object at
  // all.
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].entry.ID, "a");
}

TEST(LedgerStoreFiles, BoundedToTheNewestFinished) {
  TempDir dir;
  const LedgerStore store(dir.str());
  std::vector<KeptEntry> entries;
  entries.push_back(kept("paused-new", "paused"));
  // Entries are given newest first, so the five to be dropped are the last ones added here.
  // "failed" counts as finished just like "done".
  for (std::size_t i = 0; i < LedgerStore::kFinishedLimit + 5; ++i) {
    entries.push_back(kept("done-" + std::to_string(i), i % 2 ? "failed" : "done"));
  }
  entries.push_back(kept("paused-old", "paused"));  // running ones are never dropped
  ASSERT_TRUE(store.save("u", entries).ok());
  auto loaded = store.load("u");
  // The limit applies to finished entries alone; the two paused ones come on top. Order is kept:
  // "paused-new" at index 0, then done-0 onwards, which puts the last survivor, limit - 1, at
  // index limit.
  ASSERT_EQ(loaded.size(), LedgerStore::kFinishedLimit + 2);
  EXPECT_EQ(loaded.front().entry.ID, "paused-new");
  EXPECT_EQ(loaded[LedgerStore::kFinishedLimit].entry.ID,
            "done-" + std::to_string(LedgerStore::kFinishedLimit - 1));
  EXPECT_EQ(loaded.back().entry.ID, "paused-old");
}

class LedgerKeeping : public LedgerFixture {};

TEST_F(LedgerKeeping, ReceivesKeptAndRestoredStopped) {
  ledger_.uploadStarted("sent", "bob", "s", 1, "/s");  // sends are not kept
  ledger_.peerProgress("bob", "coming", "c", 10, 5);
  ledger_.peerStored("bob", "dl", "d", 10);
  ledger_.downloadStarted("dl", "/dl/d");
  ledger_.progress("dl", 3);
  ledger_.peerAnnouncedFolder("bob", manifest("F", "photos", {"a", "b"}));
  ledger_.peerStored("bob", "a", "", 10);
  ledger_.peerStored("bob", "b", "", 10);
  ledger_.accepted("F");

  auto snapshot = ledger_.takeKept();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->userID, "me");
  // Taking the snapshot also clears the mark of a change, so a second call has nothing to give.
  EXPECT_FALSE(ledger_.takeKept());  // nothing changed since
  // "coming", "dl" and "F": the folder counts once and carries its two files inside.
  ASSERT_EQ(snapshot->entries.size(), 3u);
  for (const KeptEntry& k : snapshot->entries) {
    EXPECT_EQ(k.entry.Direction, "receive");
    EXPECT_NE(k.entry.ID, "sent");
  }

  // Progress alone is no reason to write; a state change is.
  ledger_.progress("dl", 4);
  EXPECT_FALSE(ledger_.keptChanged());
  ledger_.downloadPaused("dl");
  EXPECT_TRUE(ledger_.keptChanged());
  // Running again on purpose, so that the "paused" seen after the reload can only come from
  // restoring and not from the pause above.
  ledger_.downloadStarted("dl", "/dl/d");

  // Through the disk and back, as after a restart: nothing runs any more.
  TempDir dir;
  const LedgerStore store(dir.str());
  // takeKept() may be dereferenced here because the pause and the restart have marked a change
  // since the first snapshot.
  ASSERT_TRUE(store.save("me", ledger_.takeKept()->entries).ok());
  EXPECT_EQ(readAll(store.pathFor("me")).find("token"), std::string::npos);
  // Signing out empties the ledger, so whatever is found afterwards was read from disk.
  ledger_.signOut();
  EXPECT_TRUE(ledger_.list().empty());
  ledger_.signIn("me", store.load("me"));
  // What was running comes back stopped: a download as "paused", a peer's upload as "interrupted".
  // "F" was waiting, not running, and stays "ready".
  EXPECT_EQ(state("dl"), "paused");
  EXPECT_EQ(ledger_.find("dl")->Path, "/dl/d");
  EXPECT_EQ(state("coming"), "interrupted");
  EXPECT_EQ(state("F"), "ready");
  EXPECT_TRUE(ledger_.find("F")->Accepted);
  EXPECT_EQ(ledger_.folderOf("b"), "F");
  EXPECT_EQ(state("sent"), "");
  // The destination was kept along with the state, so the download can be continued after a
  // restart.
  EXPECT_TRUE(ledger_.resumePlan("dl").ok());
}

}  // namespace
}  // namespace tamrok::test
