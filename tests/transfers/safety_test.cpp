// Sends that must never hang or mislead: pipes, sockets and other non-files, links inside a
// folder, cancels that reach a folder send under way, a success answer too long to read, and
// peer messages for file names that are not UTF-8.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>

#include "app/transfers/upload_body.h"
#include "support/file_handle.h"
#include "transfers/relay_fixture.h"

namespace tamrok {
namespace {

using test::TestResponse;

class TransferSafetyTest : public test::RelayFixture {
 protected:
  std::string fifo(const std::string& relative) {
    const std::filesystem::path path = files_.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path.string();
  }
};

TEST_F(TransferSafetyTest, APipeIsRefusedAtOnceAloneAndInsideAFolder) {
  server_.route("POST", "/api/v1/relay/upload/*", TestResponse{201, {}, "{}"});
  // Nobody ever writes to these: opening them blocking would wait forever.
  const std::string alone = fifo("pipe");
  EXPECT_EQ(app_->SendFile("peer-7", alone).error().text, "not a regular file: pipe");
  EXPECT_EQ(app_->SendFile("peer-7", files_.str()).error().text,
            "not a regular file: " + files_.path().filename().string());
  // A socket cannot even be opened; it is named for what it is all the same.
  const std::string socketPath = (files_.path() / "sock").string();
  FileHandle listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(app_->SendFile("peer-7", socketPath).error().text, "not a regular file: sock");
  EXPECT_TRUE(server_.requests().empty());

  writeFile("Box/a.txt", "a");
  fifo("Box/b-pipe");
  writeFile("Box/c.txt", "c");
  ASSERT_TRUE(app_->SendFolder((files_.path() / "Box").string(), "peer-7"));
  const json::Value files = events("folder-transfer").at(0).payload->at("files");
  const auto errors = events("folder-file-error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].payload->dump(), json::Value({{"transfer_id", files[1].at("transferId")},
                                                    {"error", "not a regular file: b-pipe"}})
                                           .dump());
  EXPECT_EQ(events("folder-file-complete").size(), 2u);
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(eventNames().back(), "folder-send-done");
}

// A link inside a folder being sent could name anything on the disk: it is refused and nothing
// it names travels. The user's own choice (a file, or the folder itself) is sent through its link.
TEST_F(TransferSafetyTest, LinksInsideASentFolderAreRefusedTheUsersOwnChoiceIsFollowed) {
  server_.route("POST", "/api/v1/relay/upload/*", TestResponse{201, {}, "{}"});
  const std::string secret = writeFile("Outside/secret.txt", "the secret");
  writeFile("Box/a.txt", "a");
  std::filesystem::create_symlink(secret, files_.path() / "Box" / "b-file-link");
  std::filesystem::create_directory_symlink(files_.path() / "Outside",
                                            files_.path() / "Box" / "c-folder-link");
  std::filesystem::create_directory_symlink(files_.path() / "Box", files_.path() / "Box-link");

  ASSERT_TRUE(app_->SendFolder((files_.path() / "Box-link").string(), "peer-7"));
  const json::Value files = events("folder-transfer").at(0).payload->at("files");
  ASSERT_EQ(files.size(), 3u);
  const auto errors = events("folder-file-error");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].payload->dump(), json::Value({{"transfer_id", files[1].at("transferId")},
                                                    {"error", "not a regular file: b-file-link"}})
                                           .dump());
  EXPECT_EQ(errors[1].payload->at("error"), "not a regular file: c-folder-link");
  EXPECT_EQ(events("folder-file-complete").size(), 1u);
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].body.find("the secret"), std::string::npos);

  // A link the user picked as the file to send is sent as the file it names.
  const std::filesystem::path picked = files_.path() / "picked-link";
  std::filesystem::create_symlink(secret, picked);
  ASSERT_TRUE(app_->SendFile("peer-7", picked.string()));
  EXPECT_NE(server_.requests().back().body.find("the secret"), std::string::npos);
}

TEST_F(TransferSafetyTest, CancelledFolderFilesAreSkippedWithoutARequest) {
  writeFile("Box/1.txt", "one");
  writeFile("Box/2.txt", "two");
  writeFile("Box/3.txt", "three");
  // The service does not know a file whose upload has not begun.
  server_.route("DELETE", "/api/v1/relay/*", TestResponse{404, {}, "transfer not found"});
  std::vector<Status> cancels;
  server_.route("POST", "/api/v1/relay/upload/*", [&](const test::ReceivedRequest&) {
    // "Cancel All" while the first file is still being answered.
    const json::Value files = events("folder-transfer").at(0).payload->at("files");
    for (std::size_t i = 1; i < files.size(); ++i) {
      cancels.push_back(app_->CancelTransfer(files[i].at("transferId").get<std::string>()));
    }
    return TestResponse{201, {}, "{}"};
  });

  ASSERT_TRUE(app_->SendFolder((files_.path() / "Box").string(), "peer-7"));
  for (const Status& s : cancels) EXPECT_TRUE(s) << s.error().text;
  EXPECT_EQ(cancels.size(), 2u);
  std::size_t uploads = 0;
  for (const auto& r : server_.requests()) uploads += r.method == "POST";
  EXPECT_EQ(uploads, 1u);
  EXPECT_EQ(eventNames(), (std::vector<std::string>{"folder-transfer", "relay-progress",
                                                    "folder-file-complete", "folder-file-error",
                                                    "folder-file-error", "folder-send-done"}));
  for (const auto& e : events("folder-file-error")) EXPECT_EQ(e.payload->at("error"), "cancelled");

  // A cancel the service refuses for a transfer this process is not sending stays an error.
  EXPECT_EQ(app_->CancelTransfer("unknown").error().text, "API error 404: transfer not found");
}

TEST_F(TransferSafetyTest, ASuccessBodyIsReadUpToOneMebibyte) {
  const std::string source = writeFile("up.bin", pattern(1000));
  server_.route("POST", "/api/v1/relay/upload/*",
                TestResponse{201, {}, std::string((1 << 20) + 1, ' ') + "{}"});
  EXPECT_EQ(app_->SendFile("peer-7", source).error().text,
            "failed to decode response: reply longer than 1048576 bytes");
  EXPECT_TRUE(events("relay-complete").empty());
}

TEST(PeerMessageText, InvalidUtf8BecomesReplacementCharacters) {
  json::Value payload = json::Value::object();
  payload["relativePath"] = std::string("caf\xe9/<b>.txt");
  Result<std::string> text = peerMessageText(payload);
  ASSERT_TRUE(text) << text.error().text;
  EXPECT_EQ(json::Value::parse(*text).at("relativePath"), "caf\xef\xbf\xbd/<b>.txt");
  // The usual escaping stays.
  EXPECT_NE(text->find("\\u003cb\\u003e"), std::string::npos) << *text;
}

}  // namespace
}  // namespace tamrok
