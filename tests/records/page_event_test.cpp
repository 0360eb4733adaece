#include "records/page_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/events.h"

namespace tamrok::records {
namespace {

// The page reads these payloads by their members; their text must stay as the page knows it,
// members in this order.
TEST(PageEventPayloads, ComposedRecordsWriteThePagesForm) {
  FolderManifest manifest{"f-1", "photos", {{"t-1", "a/b.jpg", 3}}};
  const std::vector<std::pair<json::Value, std::string>> cases = {
      {toJson(UploadProgress::at("t", "a.bin", 200, 50)),
       R"({"transfer_id":"t","filename":"a.bin","size":200,"bytes_read":50,"progress":25.0})"},
      {toJson(UploadProgress::at("t", "", 0, 0)),
       R"({"transfer_id":"t","filename":"","size":0,"bytes_read":0,"progress":100.0})"},
      {toJson(DownloadProgress::at("t", 4, 1)),
       R"({"transfer_id":"t","size":4,"bytes_read":1,"progress":25.0})"},
      {toJson(UploadComplete{"t", "a.bin", 7}),
       R"({"transfer_id":"t","filename":"a.bin","size":7})"},
      {toJson(DownloadComplete{"t", "/d/a.bin", 7}),
       R"({"transfer_id":"t","save_path":"/d/a.bin","size":7})"},
      {toJson(FolderFileSent{"t"}), R"({"transfer_id":"t"})"},
      {toJson(FolderFileFailed{"t", "cancelled"}), R"({"transfer_id":"t","error":"cancelled"})"},
      {toJson(FolderSendDone{"f-1"}), R"({"folder_id":"f-1"})"},
      {toJson(FolderDownloadDone{"/d", 2}), R"({"root_dir":"/d","count":2})"},
      {toJson(FolderAnnouncement{manifest, "u-1"}),
       R"({"folderId":"f-1","folderName":"photos","files":[{"transferId":"t-1",)"
       R"("relativePath":"a/b.jpg","fileSize":3}],"from":"u-1"})"},
  };
  for (const auto& [written, expected] : cases) EXPECT_EQ(written.dump(), expected);
}

// Progress is keyed by event, transfer and file name: an upload's and a download's report of
// one transfer, or another transfer's, never stand in for each other.
TEST(PageEventKeys, ProgressIsKeyedByEventTransferAndFile) {
  const PageEvent up = UploadProgress::at("t1", "a.bin", 10, 1).event();
  const PageEvent down = DownloadProgress::at("t1", 10, 1).event();
  ASSERT_TRUE(up.progress && down.progress);
  EXPECT_EQ(up.name, "relay-progress");
  EXPECT_EQ(*up.progress, (ProgressKey{"relay-progress", "t1", "a.bin"}));
  EXPECT_EQ(*down.progress, (ProgressKey{"relay-progress", "t1", ""}));
  EXPECT_EQ(*up.progress, *UploadProgress::at("t1", "a.bin", 10, 9).event().progress);
  EXPECT_NE(*up.progress, *UploadProgress::at("t2", "a.bin", 10, 1).event().progress);

  // Forwarded payloads: a key from their own members, only for the two progress kinds.
  const json::Value peer = toJson(UploadProgress::at("t1", "a.bin", 10, 1));
  EXPECT_EQ(PageEvent::forwarded("relay-progress", peer).progress, up.progress);
  EXPECT_EQ(PageEvent::forwarded("relay-upload-progress", peer).progress,
            (ProgressKey{"relay-upload-progress", "t1", "a.bin"}));
  const std::vector<PageEvent> unkeyed = {
      PageEvent::forwarded("relay-complete", peer),
      PageEvent::forwarded("relay-progress", json::Value{{"transfer_id", 7}}),
      PageEvent::forwarded("relay-progress", json::Value{{"bytes_read", 1}}),
      PageEvent::forwarded("relay-progress", json::Value(nullptr)),
      PageEvent::forwarded("relay-progress", std::nullopt),
      PageEvent::of("relay-complete", UploadComplete{"t1", "a.bin", 1}),
  };
  for (const PageEvent& event : unkeyed) EXPECT_FALSE(event.progress) << event.name;
  // Forwarded as it came, member order and all.
  const json::Value odd = json::Value::parse(R"({"z":1,"transfer_id":"t","a":2})");
  EXPECT_EQ(PageEvent::forwarded("relay-progress", odd).payload->dump(), odd.dump());
}

}  // namespace
}  // namespace tamrok::records
