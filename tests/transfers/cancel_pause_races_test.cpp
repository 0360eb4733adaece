// Decisions that meet a transfer at its edges: a cancel whose DELETE reaches the service before
// the upload does, a cancel that cannot be made good, a pause between two files of a folder, a
// decline of one folder file while another is being fetched, and a partial file that already
// holds the whole file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "app/transfers/partial_file.h"
#include "transfers/relay_fixture.h"

namespace tamrok {
namespace {

namespace fs = std::filesystem;
using test::TestResponse;

// A flag handlers on the server's threads wait for, never longer than a few seconds (a test
// that stalls fails instead of hanging).
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

class CancelPauseRaces : public test::RelayFixture {
 protected:
  std::optional<records::TransferEntry> entry(const std::string& id) {
    auto entries = app_->ListTransfers();
    if (!entries.ok()) return std::nullopt;
    for (const auto& e : *entries) {
      if (e.ID == id) return e;
      for (const auto& f : e.Files) {
        if (f.ID == id) return f;
      }
    }
    return std::nullopt;
  }

  // The ID of the one upload this test started, once the ledger lists it.
  std::string runningUploadID() {
    for (int i = 0; i < 1000; ++i) {
      auto entries = app_->ListTransfers();
      if (entries.ok() && !entries->empty()) return entries->front().ID;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no upload listed";
    return {};
  }

  static std::string storedReply(const test::ReceivedRequest& r) {
    const std::string id = r.header("X-Transfer-Id").value_or("");
    return R"({"transfer_id":")" + id + R"(","filename":"a.txt","size":5})";
  }

  // A folder "F" of two files announced by bob and stored.
  void announceFolder() {
    app_->transfers().peerMessage(
        "folder-transfer", "bob",
        json::Value::parse(R"({"folderId":"F","folderName":"pics","files":[
          {"transferId":"f1","relativePath":"1.bin","fileSize":6},
          {"transferId":"f2","relativePath":"2.bin","fileSize":6}]})"));
    for (const char* id : {"f1", "f2"}) {
      app_->transfers().peerMessage("relay-ready", "bob",
                                    json::Value{{"transfer_id", id}, {"size", 6}});
    }
  }
  std::vector<records::FolderFileManifest> folderFiles() const {
    return {{"f1", "1.bin", 6}, {"f2", "2.bin", 6}};
  }
};

TEST_F(CancelPauseRaces, CancelOvertakingTheUploadStillTakesItBack) {
  std::atomic<bool> stored{false};
  std::atomic<int> deletes{0};
  Gate firstDeleteSeen;
  Gate storedAfterIt;
  // The cancel's DELETE reaches the service first ("not found"); the upload is stored just
  // after, before the cancel's answer is back.
  server_.route("POST", "/api/v1/relay/upload/bob", [&](const test::ReceivedRequest& r) {
    firstDeleteSeen.wait();
    stored = true;
    storedAfterIt.open();
    return TestResponse{201, {}, storedReply(r)};
  });
  server_.route("DELETE", "/api/v1/relay/*", [&](const test::ReceivedRequest&) {
    if (++deletes == 1) {
      firstDeleteSeen.open();
      storedAfterIt.wait();
      return TestResponse{404, {}, R"({"error":"not found"})"};
    }
    return stored.exchange(false) ? TestResponse{200, {}, "{}"}
                                  : TestResponse{404, {}, R"({"error":"not found"})"};
  });

  const std::string path = writeFile("a.txt", "hello");
  auto sending = std::async(std::launch::async, [&] { return app_->SendFile("bob", path); });
  const std::string id = runningUploadID();
  // Not known to the service when asked, but running here: the cancel succeeds.
  EXPECT_TRUE(app_->CancelTransfer(id).ok());
  auto sent = sending.get();
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().text, "upload cancelled");
  EXPECT_FALSE(stored) << "a cancelled file stayed with the service";
  EXPECT_EQ(deletes, 2);
  EXPECT_EQ(entry(id)->State, "cancelled");
}

TEST_F(CancelPauseRaces, CancelThatCannotBeMadeGoodLeavesTheFileSent) {
  Gate secondDelete;
  std::atomic<int> deletes{0};
  server_.route("POST", "/api/v1/relay/upload/bob", [&](const test::ReceivedRequest& r) {
    return TestResponse{201, {}, storedReply(r)};
  });
  // The cancel's own DELETE is answered only after the upload asked again: by then the upload
  // has its 201, and the service refuses both.
  server_.route("DELETE", "/api/v1/relay/*", [&](const test::ReceivedRequest&) {
    if (++deletes == 1) {
      secondDelete.wait();
    } else {
      secondDelete.open();
    }
    return TestResponse{500, {}, R"({"error":"relay unavailable"})"};
  });
  Gate uploadListed;
  std::string id;
  shell_.onEvent = [&](const test::FakeShell::Event& e) {
    if (e.name == "transfer-updated" && e.payload->at("state") == "uploading") {
      id = e.payload->at("id").get<std::string>();
      uploadListed.open();
    }
  };

  const std::string path = writeFile("a.txt", "hello");
  auto sending = std::async(std::launch::async, [&] { return app_->SendFile("bob", path); });
  ASSERT_TRUE(uploadListed.wait());
  auto cancelled = app_->CancelTransfer(id);
  EXPECT_FALSE(cancelled.ok());
  auto sent = sending.get();
  ASSERT_TRUE(sent.ok()) << sent.error().text;
  EXPECT_EQ(sent->ID, id);
  const auto now = entry(id);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->State, "sent");
  EXPECT_TRUE(now->Error.starts_with("could not cancel: ")) << now->Error;
}

TEST_F(CancelPauseRaces, PauseBetweenTwoFolderFilesHoldsThenResumes) {
  announceFolder();
  server_.route("GET", "/api/v1/relay/download/f1", TestResponse{200, {}, "first!"});
  server_.route("GET", "/api/v1/relay/download/f2", TestResponse{200, {}, "second"});
  // The pause comes exactly when the first file is done and the second not begun.
  shell_.onEvent = [&](const test::FakeShell::Event& e) {
    if (e.name == "folder-file-complete") (void)app_->PauseDownload("F");
  };
  auto paused = app_->DownloadFolder(files_.str(), "pics", folderFiles());
  shell_.onEvent = nullptr;
  ASSERT_FALSE(paused.ok());
  EXPECT_EQ(paused.error().text, "download paused");
  EXPECT_TRUE(server_.requestsTo("/api/v1/relay/download/f2").empty());
  EXPECT_EQ(entry("F")->State, "paused");

  ASSERT_TRUE(app_->ResumeDownload("F").ok());
  EXPECT_EQ(readFile(files_.path() / "pics" / "1.bin"), "first!");
  EXPECT_EQ(readFile(files_.path() / "pics" / "2.bin"), "second");
  EXPECT_EQ(server_.requestsTo("/api/v1/relay/download/f1").size(), 1u);
  EXPECT_EQ(entry("F")->State, "done");
}

TEST_F(CancelPauseRaces, DecliningOneFolderFileSparesTheOthersPartial) {
  announceFolder();
  const fs::path root = files_.path() / "pics";
  fs::create_directories(root);
  // Both files were half fetched by an earlier call.
  const PartialPaths first = PartialPaths::forDownload((root / "1.bin").string(), "f1");
  const PartialPaths second = PartialPaths::forDownload((root / "2.bin").string(), "f2");
  std::ofstream(first.data, std::ios::binary) << "fir";
  std::ofstream(second.data, std::ios::binary) << "sec";
  // An earlier call recorded where both go.
  TransferLedger& ledger = app_->transfers().ledger();
  for (const auto& [id, name] : {std::pair{"f1", "1.bin"}, {"f2", "2.bin"}}) {
    ledger.downloadStarted(id, (root / name).string());
    ledger.downloadPaused(id);
  }
  server_.route("POST", "/api/v1/transfers/f2/decline", TestResponse{200, {}, "{}"});
  Gate firstAsked;
  Gate declined;
  server_.route("GET", "/api/v1/relay/download/f1", [&](const test::ReceivedRequest& r) {
    firstAsked.open();
    declined.wait();
    const bool ranged = r.header("Range") == std::optional<std::string>("bytes=3-");
    return ranged ? TestResponse{206, {{"Content-Range", "bytes 3-5/6"}}, "st!"}
                  : TestResponse{200, {}, "first!"};
  });
  auto fetching = std::async(std::launch::async, [&] {
    return app_->DownloadFolder(files_.str(), "pics", folderFiles());
  });
  // Declined while the first file is on its way.
  ASSERT_TRUE(firstAsked.wait());
  EXPECT_TRUE(app_->DeclineTransfer("f2").ok());
  declined.open();
  auto done = fetching.get();
  EXPECT_TRUE(done.ok()) << done.error().text;
  EXPECT_EQ(readFile(root / "1.bin"), "first!");
  EXPECT_FALSE(fs::exists(root / "2.bin"));
  EXPECT_FALSE(fs::exists(second.data));
  EXPECT_TRUE(server_.requestsTo("/api/v1/relay/download/f2").empty());
  EXPECT_EQ(entry("f2")->State, "declined");
}

TEST_F(CancelPauseRaces, CompletePartialIsPutInPlaceWithoutFetchingAgain) {
  app_->transfers().peerMessage("relay-ready", "bob",
                                json::Value{{"transfer_id", "t9"}, {"size", 6}});
  const std::string dest = (files_.path() / "whole.bin").string();
  std::ofstream(PartialPaths::forDownload(dest, "t9").data, std::ios::binary) << "abcdef";
  server_.route("GET", "/api/v1/relay/download/t9", [](const test::ReceivedRequest& r) {
    if (r.header("Range") == std::optional<std::string>("bytes=6-")) {
      return TestResponse{416, {{"Content-Range", "bytes */6"}}, ""};
    }
    return TestResponse{200, {}, "WRONG!"};
  });
  auto done = app_->DownloadFile("t9", dest);
  ASSERT_TRUE(done.ok()) << done.error().text;
  EXPECT_EQ(readFile(dest), "abcdef");
  EXPECT_EQ(server_.requestsTo("/api/v1/relay/download/t9").size(), 1u);
  EXPECT_FALSE(fs::exists(PartialPaths::forDownload(dest, "t9").data));
  EXPECT_EQ(entry("t9")->State, "done");
}

}  // namespace
}  // namespace tamrok
