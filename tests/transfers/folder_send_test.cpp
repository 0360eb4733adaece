// SendFolder against a real server: walk order, manifest, the page events in their order,
// per-file outcomes and the errors that end the call before anything is sent.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "transfers/busboy_parse.h"
#include "transfers/relay_fixture.h"

namespace tamrok {
namespace {

using test::TestResponse;

// Sends a folder to a local server and compares three records of it with one another: the manifest
// in the first event, the uploads the server received, and the later events per file. The
// generated transfer IDs tie them together, so tests read the IDs from the manifest and look for
// them in the other two.
class SendFolderTest : public test::RelayFixture {
 protected:
  // The base set-up runs first, then the upload route is added. Its 201 has a body that is not
  // JSON, so a send that tried to parse the reply would fail in the tests that keep this route.
  void SetUp() override {
    RelayFixture::SetUp();
    server_.route("POST", "/api/v1/relay/upload/*", TestResponse{201, {}, "not even json"});
  }

  std::string root() const { return (files_.path() / "Photos").string(); }

  // Each upload's transfer ID and the part busboy read from it, in arrival order.
  std::vector<std::pair<std::string, test::ParsedPart>> uploads() const {
    // EXPECT is used here because the fatal ASSERT macros need a function returning void. A
    // request without exactly one part is left out, so the caller's size check or index notices it
    // as well.
    std::vector<std::pair<std::string, test::ParsedPart>> out;
    for (const auto& r : server_.requests()) {
      const test::ParsedBody parsed =
          test::parseWithBusboy(r.header("Content-Type").value_or(""), r.body);
      EXPECT_EQ(parsed.error, "");
      EXPECT_EQ(parsed.parts.size(), 1u);
      if (parsed.parts.size() == 1) {
        out.emplace_back(r.header("X-Transfer-Id").value_or(""), parsed.parts[0]);
      }
    }
    return out;
  }
};

// The expected order is by byte value: "." before "A" before "a" before "b". The folder "e" holds
// only another folder, so it appears nowhere in the manifest.
TEST_F(SendFolderTest, WalkOrderManifestAndEvents) {
  writeFile("Photos/b.txt", "bee");
  writeFile("Photos/A.txt", pattern(40000));
  writeFile("Photos/a/c.txt", "");
  writeFile("Photos/.hidden", "h");
  std::filesystem::create_directories(files_.path() / "Photos/e/deeper");

  ASSERT_TRUE(app_->SendFolder(root(), "peer-7"));

  const auto all = shell_.eventsBesideLedger();
  ASSERT_FALSE(all.empty());
  // The manifest has to come before any progress or completion, since those refer to files by the
  // IDs it introduces.
  ASSERT_EQ(all.front().name, "folder-transfer");
  const json::Value& manifest = *all.front().payload;
  ASSERT_EQ(manifest.size(), 4u);
  // Sorted keys would put "files" first, so finding "folderId" there shows that the written order
  // is kept.
  EXPECT_EQ(manifest.begin().key(), "folderId");
  EXPECT_EQ(manifest.at("folderName"), "Photos");
  EXPECT_EQ(manifest.at("from"), "me-1");
  const std::string folderID = manifest.at("folderId");
  EXPECT_EQ(folderID.size(), 32u);

  struct Want {
    std::string rel;
    std::int64_t size;
  } want[] = {{".hidden", 1}, {"A.txt", 40000}, {"a/c.txt", 0}, {"b.txt", 3}};
  const json::Value& files = manifest.at("files");
  ASSERT_EQ(files.size(), std::size(want));
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < std::size(want); ++i) {
    // The ID is generated, so it is copied from the actual entry into the expected one. The
    // comparison then covers the path, the size and the order of the keys.
    EXPECT_EQ(files[i].dump(), json::Value({{"transferId", files[i].at("transferId")},
                                            {"relativePath", want[i].rel},
                                            {"fileSize", want[i].size}})
                                   .dump());
    ids.push_back(files[i].at("transferId"));
    EXPECT_EQ(ids.back().size(), 32u);
    EXPECT_NE(ids.back(), folderID);
  }

  // Each upload under its manifest ID, the relative path as the part's name.
  const auto sent = uploads();
  ASSERT_EQ(sent.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    // Arrival order equals manifest order, so the files are sent one after another in the order of
    // the walk.
    EXPECT_EQ(sent[i].first, ids[i]);
    EXPECT_EQ(sent[i].second.filename, want[i].rel);
    EXPECT_EQ(sent[i].second.content, readFile(files_.path() / "Photos" / want[i].rel));
  }
  EXPECT_EQ(server_.requests()[0].path, "/api/v1/relay/upload/peer-7");

  // The page's events, in the order of the steps.
  std::vector<std::string> wantNames = {"folder-transfer",      "relay-progress",
                                        "folder-file-complete",                    // .hidden
                                        "relay-progress",       "relay-progress",  // A.txt
                                        "folder-file-complete",
                                        "folder-file-complete",                          // a/c.txt
                                        "relay-progress",       "folder-file-complete",  // b.txt
                                        "folder-send-done"};
  // The number of progress events follows from the sizes: A.txt with 40000 bytes goes in steps of
  // 32768 and 7232 and gives two, while the empty a/c.txt gives none and still completes.
  EXPECT_EQ(eventNames(), wantNames);
  const auto progress = events("relay-progress");
  // Index 0 belongs to .hidden, so index 1 is the first step of A.txt: 32768 of 40000 bytes, or
  // 81.92 percent.
  EXPECT_EQ(progress[1].payload->dump(), json::Value({{"transfer_id", ids[1]},
                                                      {"filename", "A.txt"},
                                                      {"size", 40000},
                                                      {"bytes_read", 32768},
                                                      {"progress", 32768.0 / 40000 * 100}})
                                             .dump());
  const auto complete = events("folder-file-complete");
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(complete[i].payload->dump(), json::Value({{"transfer_id", ids[i]}}).dump());
  }
  EXPECT_EQ(all.back().payload->dump(), json::Value({{"folder_id", folderID}}).dump());
}

TEST_F(SendFolderTest, OneFileFailingDoesNotStopTheOthers) {
  writeFile("Photos/1.txt", "one");
  writeFile("Photos/2.txt", "two");
  writeFile("Photos/3.txt", "three");
  // A link to nothing is listed by the walk but cannot be opened: no request for it.
  const std::string dangling = (files_.path() / "Photos/0-link").string();
  // The name starts with "0" so that the broken link is walked first. Its failure then comes
  // before all the uploads, which must still go ahead.
  ASSERT_EQ(::symlink("/nonexistent/target", dangling.c_str()), 0);
  server_.route("POST", "/api/v1/relay/upload/*", [](const test::ReceivedRequest& r) {
    // The IDs are not known in advance, so the handler recognises the file by the name in its
    // multipart header.
    const bool second = r.body.find("filename=\"2.txt\"") != std::string::npos;
    return second ? TestResponse{500, {}, "disk full"} : TestResponse{201, {}, "{}"};
  });

  // The call succeeds although two files fail; the outcome of each file is told by its own event.
  ASSERT_TRUE(app_->SendFolder(root(), "peer-7"));

  const json::Value manifest = *events("folder-transfer").at(0).payload;
  const json::Value& files = manifest.at("files");
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].at("relativePath"), "0-link");
  // Four files are listed but three requests arrive, because the link fails at opening.
  EXPECT_EQ(server_.requests().size(), 3u);

  const auto errors = events("folder-file-error");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].payload->dump(),
            json::Value({{"transfer_id", files[0].at("transferId")},
                         {"error", "open " + dangling + ": no such file or directory"}})
                .dump());
  // Index 2 is 2.txt, after 0-link and 1.txt. The error gives the status and leaves out the
  // server's "disk full".
  EXPECT_EQ(errors[1].payload->dump(),
            json::Value({{"transfer_id", files[2].at("transferId")}, {"error", "upload error 500"}})
                .dump());
  const auto complete = events("folder-file-complete");
  ASSERT_EQ(complete.size(), 2u);
  EXPECT_EQ(complete[0].payload->at("transfer_id"), files[1].at("transferId"));
  EXPECT_EQ(complete[1].payload->at("transfer_id"), files[3].at("transferId"));
  EXPECT_EQ(eventNames().back(), "folder-send-done");
}

TEST_F(SendFolderTest, NamesThatCouldForgeHeadersAreEscaped) {
  // Outside a folder send a name passes sanitizeFilename; a relative path travels unchanged,
  // so the multipart writer alone keeps it inside its parameter.
  writeFile("Photos/q\"uo\\te\r\nX-Evil: 1.txt", "payload");
  ASSERT_TRUE(app_->SendFolder(root(), "peer-7"));
  const test::ReceivedRequest req = server_.requests().at(0);
  // Quote and backslash get a backslash before them, and the line break becomes %0D%0A. A raw line
  // break would end the header and make "X-Evil" a header of its own.
  EXPECT_NE(req.body.find("filename=\"q\\\"uo\\\\te%0D%0AX-Evil: 1.txt\"\r\n"), std::string::npos);
  const auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  // The parser removes the backslashes again but leaves the percent codes, so the receiver sees
  // the line break as the text %0D%0A.
  EXPECT_EQ(sent[0].second.filename, "q\"uo\\te%0D%0AX-Evil: 1.txt");
  EXPECT_EQ(sent[0].second.content, "payload");
}

TEST_F(SendFolderTest, AFileInPlaceOfAFolder) {
  const std::string file = writeFile("single.txt", "solo");
  ASSERT_TRUE(app_->SendFolder(file, "peer-7"));
  const json::Value manifest = *events("folder-transfer").at(0).payload;
  EXPECT_EQ(manifest.at("folderName"), "single.txt");
  // A file given as the root is its own starting point, so its path relative to the root is ".",
  // while folderName still carries the real name.
  EXPECT_EQ(manifest.at("files")[0].at("relativePath"), ".");
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_EQ(uploads()[0].second.content, "solo");
}

TEST_F(SendFolderTest, CallsThatEndBeforeAnythingIsSent) {
  // Nested folders without a single file count as empty.
  std::filesystem::create_directories(files_.path() / "Empty/x/y");
  std::filesystem::create_directories(files_.path() / "Empty/z");
  const std::string missing = (files_.path() / "Gone").string();
  writeFile("Photos/a.txt", "a");

  EXPECT_EQ(app_->SendFolder((files_.path() / "Empty").string(), "peer-7").error().text,
            "empty directory");
  EXPECT_EQ(app_->SendFolder(missing, "peer-7").error().text,
            "walk dir: stat " + missing + ": no such file or directory");
  // Photos holds a file, so the missing session is the only reason left for this call to fail.
  app_->setSession({});
  EXPECT_EQ(app_->SendFolder(root(), "peer-7").error().text, "not authenticated");

  // Not even the manifest event goes out, so the page does not hear of a send that never began.
  EXPECT_TRUE(shell_.eventsBesideLedger().empty());
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace tamrok
