// The ledger as the page reaches it through the application: sends and receives recorded by
// the transfer operations and the peer's messages, kept across sign-out and restart, and a
// paused download continued after a restart into its remembered place.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/transfers/ledger_store.h"
#include "app/transfers/partial_file.h"
#include "helpers/raw_reply_server.h"
#include "transfers/relay_fixture.h"

namespace tamrok {
namespace {

namespace fs = std::filesystem;
using test::TestResponse;

class LedgerWiring : public test::RelayFixture {
 protected:
  std::vector<records::TransferEntry> list() {
    auto entries = app_->ListTransfers();
    EXPECT_TRUE(entries.ok());
    return entries.ok() ? *entries : std::vector<records::TransferEntry>{};
  }

  void peer(const std::string& type, const json::Value& payload) {
    app_->transfers().peerMessage(type, "bob", payload);
  }

  // Answers a download of `id` with `content`, from the asked range on when there is one.
  void serve(const std::string& id, const std::string& content) {
    server_.route("GET", "/api/v1/relay/download/" + id, [=](const test::ReceivedRequest& r) {
      const std::optional<std::string> range = r.header("Range");
      if (!range || !range->starts_with("bytes=")) return TestResponse{200, {}, content};
      const std::size_t start = std::stoul(range->substr(6));
      return TestResponse{206,
                          {{"Content-Range", "bytes " + std::to_string(start) + "-" +
                                                 std::to_string(content.size() - 1) + "/" +
                                                 std::to_string(content.size())}},
                          content.substr(start)};
    });
  }
};

TEST_F(LedgerWiring, SendRecordedFromStartToStored) {
  server_.route("POST", "/api/v1/relay/upload/bob", [](const test::ReceivedRequest& r) {
    const std::string id = r.header("X-Transfer-Id").value_or("");
    return TestResponse{201, {}, R"({"transfer_id":")" + id + R"(","filename":"a.txt","size":5})"};
  });
  const std::string path = writeFile("a.txt", "hello");
  auto sent = app_->SendFile("bob", path);
  ASSERT_TRUE(sent.ok()) << sent.error().text;

  auto entries = list();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].ID, sent->ID);
  EXPECT_EQ(entries[0].Direction, "send");
  EXPECT_EQ(entries[0].State, "sent");
  EXPECT_EQ(entries[0].Done, 5);
  EXPECT_EQ(entries[0].Path, path);

  // The recipient fetched it.
  peer("relay-complete", {{"transfer_id", sent->ID}});
  EXPECT_EQ(list()[0].State, "done");
  ASSERT_TRUE(app_->DismissTransfer(sent->ID).ok());
  EXPECT_TRUE(list().empty());
  ASSERT_FALSE(events("transfer-removed").empty());
}

TEST_F(LedgerWiring, ReceivedFolderAndPausedDownloadOutliveSignOutAndRestart) {
  const std::string content = pattern(100000);
  // A folder of two files announced and stored, and a single file half fetched, then paused.
  peer("folder-transfer", json::Value::parse(R"({"folderId":"F","folderName":"photos","files":[
         {"transferId":"f1","relativePath":"a/1.bin","fileSize":3},
         {"transferId":"f2","relativePath":"2.bin","fileSize":4}]})"));
  peer("relay-ready", {{"transfer_id", "f1"}, {"filename", "a/1.bin"}, {"size", 3}});
  peer("relay-ready", {{"transfer_id", "f2"}, {"filename", "2.bin"}, {"size", 4}});
  peer("relay-ready", {{"transfer_id", "t1"}, {"filename", "big.bin"}, {"size", 100000}});
  const std::string dest = (files_.path() / "big.bin").string();
  TransferLedger& ledger = app_->transfers().ledger();
  ledger.downloadStarted("t1", dest);
  ledger.downloadPaused("t1");
  const PartialPaths partial = PartialPaths::forDownload(dest, "t1");
  std::ofstream(partial.data, std::ios::binary) << content.substr(0, 40000);

  // Signing out and in again as the same person.
  ASSERT_TRUE(app_->Logout().ok());
  EXPECT_FALSE(app_->ListTransfers().ok());
  app_->setSession({"me-1", "tok-1", ""});
  auto entries = list();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].ID, "t1");
  EXPECT_EQ(entries[0].State, "paused");
  EXPECT_EQ(entries[1].ID, "F");
  EXPECT_EQ(entries[1].State, "ready");
  ASSERT_EQ(entries[1].Files.size(), 2u);
  EXPECT_EQ(entries[1].Files[0].Name, "a/1.bin");

  // Another user sees none of it.
  app_->setSession({"someone-else", "tok-2", ""});
  EXPECT_TRUE(list().empty());

  // A restart, then the paused download goes on from its partial file into the same place.
  app_.reset();
  app_ = startApp(server_.url());
  ASSERT_EQ(list().size(), 2u);
  serve("t1", content);
  ASSERT_TRUE(app_->ResumeDownload("t1").ok());
  EXPECT_EQ(readFile(dest), content);
  const auto asked = server_.requests();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().header("Range"), "bytes=40000-");
  EXPECT_EQ(list()[0].State, "done");

  auto again = app_->ResumeDownload("t1");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text, "nothing to resume: t1");
}

TEST_F(LedgerWiring, ADownloadRunningAtTheEndOfTheRunIsPausedAndGoesOnAfterTheNextStart) {
  const std::string content = pattern(100000);
  const std::string dest = (files_.path() / "cut.bin").string();
  // 40,000 bytes arrive (one 32 KiB write reported at once, the rest still buffered), then the
  // connection stays open without another byte.
  test::RawReplyServer raw("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nETag: \"c1\"\r\n\r\n" +
                               content.substr(0, 40000),
                           test::RawReplyServer::After::Hold);
  app_.reset();
  auto app = startApp(raw.url());
  const json::Value ready = {{"transfer_id", "c1"}, {"filename", "cut.bin"}, {"size", 100000}};
  app->transfers().peerMessage("relay-ready", "bob", ready);
  std::future<Status> running =
      std::async(std::launch::async, [&] { return app->DownloadFile("c1", dest); });
  const auto doneNow = [&] {
    auto entries = app->ListTransfers();
    return entries.ok() && !entries->empty() ? entries->front().Done : 0;
  };
  while (doneNow() < 32768) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // The end of the run: what is on disk already says how far it came, even if the call were
  // never to return (the process then ends without waiting for it).
  app->shutdown();
  const LedgerStore store(ledgerFolderBeside(AppPaths::fromHome(home_.str()).storageDir));
  const std::vector<KeptEntry> kept = store.load("me-1");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_GE(kept[0].entry.Done, 32768);
  EXPECT_EQ(kept[0].entry.Path, dest);
  // The download itself was paused, keeping all it received in its partial file.
  ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(running.get().error().text, "download paused");
  raw.stop();
  app.reset();

  // The next start lists it paused and continues it from its partial file.
  app_ = startApp(server_.url());
  const auto entries = list();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].State, "paused");
  EXPECT_EQ(entries[0].Done, 40000);
  serve("c1", content);
  ASSERT_TRUE(app_->ResumeDownload("c1").ok());
  EXPECT_EQ(server_.requests().back().header("Range"), "bytes=40000-");
  EXPECT_EQ(readFile(dest), content);
}

TEST_F(LedgerWiring, KnownFolderDownloadGoesOnPastAFailedFile) {
  peer("folder-transfer", json::Value::parse(R"({"folderId":"F","folderName":"docs","files":[
         {"transferId":"g1","relativePath":"1.txt","fileSize":3},
         {"transferId":"g2","relativePath":"2.txt","fileSize":3}]})"));
  server_.route("GET", "/api/v1/relay/download/g1",
                TestResponse{404, {}, R"({"error":"transfer not found"})"});
  serve("g2", "two");
  auto done = app_->DownloadFolder(files_.str(), "docs", {{"g1", "1.txt", 3}, {"g2", "2.txt", 3}});
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().text,
            R"(failed to download 1.txt: download error 404: {"error":"transfer not found"})");
  EXPECT_EQ(readFile(files_.path() / "docs" / "2.txt"), "two");
  const auto folder = list().at(0);
  ASSERT_EQ(folder.Files.size(), 2u);
  EXPECT_EQ(folder.Files[0].State, "failed");
  // The file's own row names only the reason.
  EXPECT_EQ(folder.Files[0].Error, R"(download error 404: {"error":"transfer not found"})");
  EXPECT_EQ(folder.Files[1].State, "done");
  EXPECT_EQ(folder.State, "failed");
}

TEST_F(LedgerWiring, SenderCancelRemovesTheKeptPartial) {
  peer("relay-ready", {{"transfer_id", "t2"}, {"filename", "c.bin"}, {"size", 10}});
  const std::string dest = (files_.path() / "c.bin").string();
  app_->transfers().ledger().downloadStarted("t2", dest);
  app_->transfers().ledger().downloadPaused("t2");
  const PartialPaths partial = PartialPaths::forDownload(dest, "t2");
  std::ofstream(partial.data, std::ios::binary) << "12345";
  peer("relay-cancelled", {{"transfer_id", "t2"}});
  EXPECT_FALSE(fs::exists(partial.data));
  auto entries = list();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].State, "cancelled");
  EXPECT_EQ(entries[0].CancelledBy, "peer");
}

}  // namespace
}  // namespace tamrok
