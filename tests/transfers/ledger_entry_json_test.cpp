// The ledger entry as the page and the kept file read it: every key, always, in one order.
#include <gtest/gtest.h>

#include "records/codec.h"
#include "records/transfer_entry.h"

namespace tamrok::records {
namespace {

// Builds a finished folder holding one finished file. The file leaves fields such as PeerName and
// Accepted at their defaults while the folder sets them, so a round trip covers both set and unset
// values. The angle brackets in "Bob <b>" have to come through unchanged.
TransferEntry folderWithOneFile() {
  TransferEntry file;
  file.ID = "f1";
  file.Direction = "receive";
  file.PeerID = "bob";
  file.Name = "a/b.txt";
  file.Size = 5;
  file.Done = 5;
  file.State = "done";
  file.Kind = "file";
  file.Path = "/home/me/photos/a/b.txt";

  TransferEntry folder;
  folder.ID = "folder-1";
  folder.Direction = "receive";
  folder.PeerID = "bob";
  folder.PeerName = "Bob <b>";
  folder.Name = "photos";
  folder.Size = 5;
  folder.Done = 5;
  folder.Speed = 1234;
  folder.State = "done";
  folder.Kind = "folder";
  folder.Accepted = true;
  folder.Files = {file};
  return folder;
}

TEST(LedgerEntryJson, EveryKeyInOrderEvenWhenEmpty) {
  const json::Value written = toJson(TransferEntry{});
  std::vector<std::string> keys;
  for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> want = {
      "id",    "direction",    "peer_id", "peer_name", "name", "size",     "done", "speed",
      "state", "cancelled_by", "error",   "path",      "kind", "accepted", "files"};
  EXPECT_EQ(keys, want);
  // An empty entry must still have the right types: a whole number, a list and strings, not null.
  EXPECT_TRUE(written["speed"].is_number_integer());
  EXPECT_TRUE(written["files"].is_array());
  EXPECT_TRUE(written["peer_name"].is_string());
  EXPECT_TRUE(written["cancelled_by"].is_string());
}

TEST(LedgerEntryJson, FolderWithFilesRoundTrips) {
  const TransferEntry folder = folderWithOneFile();
  const json::Value written = toJson(folder);
  EXPECT_EQ(written["files"].size(), 1u);
  // The inner file is written with the same full set of keys, so its own list is an empty array
  // and not left out.
  EXPECT_EQ(written["files"][0]["files"], json::Value::array());
  EXPECT_EQ(written["files"][0]["peer_name"], "");

  auto back = decode<TransferEntry>(written);
  ASSERT_TRUE(back.ok()) << back.error().text;
  // Equality of the whole entry takes in the nested file, so a field lost in writing or reading
  // shows up here.
  EXPECT_EQ(*back, folder);
}

TEST(LedgerEntryJson, RemovedNamesOnlyTheID) {
  EXPECT_EQ(toJson(TransferRemoved{"t-1"}).dump(), R"({"id":"t-1"})");
}

TEST(LedgerEntryJson, ReadingRejectsWrongTypes) {
  // A kept file edited by hand must not pass as an entry.
  const char* bad[] = {R"({"id":"x","size":"12"})", R"({"id":"x","files":{}})",
                       R"({"id":"x","accepted":"yes"})", R"({"id":"x","speed":1.5})"};
  // Each text breaks one field: a string for a number, an object for the list, a word for a
  // boolean, and a fraction for the whole-number speed, which must be refused and not rounded.
  for (const char* text : bad) {
    EXPECT_FALSE(decode<TransferEntry>(json::Value::parse(text)).ok()) << text;
  }
}

}  // namespace
}  // namespace tamrok::records
