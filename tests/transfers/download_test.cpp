// DownloadFile and DownloadFolder against real servers: the file on disk, the events, the
// partial file beside the destination, containment and every error text.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/bindings/bindings.h"
#include "app/transfers/partial_file.h"
#include "helpers/log_capture.h"
#include "helpers/raw_reply_server.h"
#include "support/file_handle.h"
#include "support/unfinished_files.h"
#include "transfers/relay_fixture.h"

namespace tamrok {
namespace {

namespace fs = std::filesystem;
using test::TestResponse;

// Runs downloads against a local test server and checks three places after a call: the folder tree
// under files_, the requests the server received, and the events the shell recorded in order. The
// app_ of the fixture talks to server_; where a reply must break off or have no length, a test
// starts a second app against a raw server, and its events land in the same recorder.
class DownloadTest : public test::RelayFixture {
 protected:
  // Paths are joined with the filesystem operator, so the argument has to be relative: an absolute
  // one would replace the base and point outside the test's folder.
  fs::path dest(const std::string& relative) const { return files_.path() / relative; }
};

// The 70000 bytes are more than two steps of 32768, so the progress events have to show several
// reads and not just one jump to the end.
TEST_F(DownloadTest, WritesTheFileWithProgressWhenTheLengthIsDeclared) {
  const std::string bytes = pattern(70000);
  server_.route("GET", "/api/v1/relay/download/t-1", TestResponse{200, {}, bytes});
  const fs::path target = dest("new/deep/file.bin");

  ASSERT_TRUE(app_->DownloadFile("t-1", target.string()));

  EXPECT_TRUE(readFile(target) == bytes);
  // The umask can be read only by setting it, so it is set to 0 and put back at once. Files
  // created between the two calls would get wider modes.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The expected modes follow the umask of whoever runs the test: with 022 the new folder is 0755
  // and the file 0644, with 077 they are 0700 and 0600.
  EXPECT_EQ(static_cast<mode_t>(fs::status(target.parent_path()).permissions() & fs::perms::all),
            0755 & ~mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(target).permissions() & fs::perms::all), 0666 & ~mask);
  // The whole tree is compared, not just the target, so a partial file left behind after success
  // would fail here.
  EXPECT_EQ(listTree(dest("new")), (std::vector<std::string>{"deep", "deep/file.bin"}));
  const test::ReceivedRequest req = server_.requests().back();
  EXPECT_EQ(req.header("Authorization"), "Bearer tok-1");
  EXPECT_FALSE(req.header("Content-Type"));

  const auto progress = events("relay-progress");
  ASSERT_FALSE(progress.empty());
  std::int64_t previous = 0;
  for (const auto& e : progress) {
    const json::Value& p = *e.payload;
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p.at("transfer_id"), "t-1");
    EXPECT_EQ(p.at("size"), 70000);
    const std::int64_t read = p.at("bytes_read");
    EXPECT_GT(read, previous);
    // A step is at most 32768 bytes, so 70000 needs at least three events, for example 32768,
    // 65536 and 70000.
    EXPECT_LE(read - previous, 32768);
    // Doubles are compared exactly, which works as long as both sides divide first and multiply by
    // 100 afterwards. Another order of operations could round differently.
    EXPECT_EQ(p.at("progress"), static_cast<double>(read) / 70000 * 100);
    previous = read;
  }
  EXPECT_EQ(previous, 70000);
  EXPECT_EQ(eventNames().back(), "relay-complete");
  // Comparing the dumped text also pins the order of the keys, which a comparison by key would
  // miss.
  EXPECT_EQ(shell_.events().back().payload->dump(),
            json::Value({{"transfer_id", "t-1"}, {"save_path", target.string()}, {"size", 70000}})
                .dump());
}

// Without a declared length there is no total to work out a percentage from, so the completion
// event stands alone. Its size is then the count of bytes received: 5 for "hello", 13 for "until
// the end".
TEST_F(DownloadTest, NoDeclaredLengthNoProgress) {
  // Chunked, and a body that simply ends with the connection: neither has a length.
  server_.route("GET", "/api/v1/relay/download/t-2",
                TestResponse{200, {}, "hello", {}, 0, /*chunked=*/true});
  ASSERT_TRUE(app_->DownloadFile("t-2", dest("a.txt").string()));
  test::RawReplyServer raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end",
                           test::RawReplyServer::After::Close);
  auto app = startApp(raw.url());
  ASSERT_TRUE(app->DownloadFile("t-3", dest("b.txt").string()));

  EXPECT_EQ(readFile(dest("a.txt")), "hello");
  EXPECT_EQ(readFile(dest("b.txt")), "until the end");
  EXPECT_EQ(eventNames(), (std::vector<std::string>{"relay-complete", "relay-complete"}));
  EXPECT_EQ(events("relay-complete")[0].payload->at("size"), 5);
  EXPECT_EQ(events("relay-complete")[1].payload->at("size"), 13);
}

TEST_F(DownloadTest, AnExistingFileIsReplacedOnlyByACompleteOne) {
  const fs::path target = dest("keep/report.txt");
  writeFile("keep/report.txt", "the user's own file");
  // The resume point of t-4: hidden beside the destination (resume_test.cpp covers its use).
  const std::string partial =
      fs::path(PartialPaths::forDownload(target.string(), "t-4").data).filename().string();

  // Short bodies: the declared length is not reached.
  for (const std::string& reply :
       {std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n") + std::string(600, 'x'),
        std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")}) {
    // Both rounds use the same transfer ID and target, so they share one partial file name. The
    // first reply ends after 600 of 1000 bytes, the second right after its headers.
    test::RawReplyServer raw(reply, test::RawReplyServer::After::Close);
    auto app = startApp(raw.url());
    Status s = app->DownloadFile("t-4", target.string());
    ASSERT_FALSE(s);
    // The break may be noticed while the body is read or by the byte count afterwards, so either
    // text passes.
    EXPECT_TRUE(s.error().text.starts_with("failed to save file: ") ||
                s.error().text == "download incomplete: 600/1000 bytes")
        << s.error().text;
    EXPECT_EQ(readFile(target), "the user's own file");
    // A failed download leaves its partial file in place, and the user's file keeps its old
    // content until a complete body is there.
    EXPECT_EQ(listTree(dest("keep")), (std::vector<std::string>{partial, "report.txt"}));
  }
  EXPECT_TRUE(events("relay-complete").empty());

  server_.route("GET", "/api/v1/relay/download/t-5", TestResponse{200, {}, "new"});
  ASSERT_TRUE(app_->DownloadFile("t-5", target.string()));
  EXPECT_EQ(readFile(target), "new");
  // The partial file belongs to t-4, so the finished download of t-5 to the same target leaves it
  // alone.
  EXPECT_EQ(listTree(dest("keep")), (std::vector<std::string>{partial, "report.txt"}));
}

// Stands in for the lock call of a file system that refuses locks with the errno in use.
int refusedLockErrno = 0;
// Fails the way a system call does: errno is set and -1 returned. The errno comes from a variable
// outside the function because the two arguments have no room for it.
int refuseLock(int, int) {
  errno = refusedLockErrno;
  return -1;
}

// Puts refuseLock in place of the lock call for one test, and the real one back after it.
class RefusedLocks {
 public:
  // The swap hands back the call that was in use, which the destructor needs to restore it.
  explicit RefusedLocks(int err) : previous_(unfinishedFiles().replaceLockCall(&refuseLock)) {
    refusedLockErrno = err;
  }
  // Running in the destructor, the restore also happens when a failed ASSERT leaves the test
  // early, so later tests get the former lock call back.
  ~RefusedLocks() { unfinishedFiles().replaceLockCall(previous_); }
  // A copy would restore the lock call a second time, perhaps while another guard is in force.
  RefusedLocks(const RefusedLocks&) = delete;
  RefusedLocks& operator=(const RefusedLocks&) = delete;

 private:
  UnfinishedFiles::LockCall previous_;
};

// A file system without locks (NFSv3 with no lock daemon) must not fail every download: the
// partial file is written unlocked and that is said once. Any other refusal of the lock is a
// failure that names the partial file, the file the user may have to look at.
TEST_F(DownloadTest, PartialFilesGoOnUnlockedWhereTheFileSystemHasNoLocks) {
  server_.route("GET", "/api/v1/relay/download/*", TestResponse{200, {}, "unlocked body"});
  {
    RefusedLocks noLocks(ENOLCK);
    test::LogCapture log;
    ASSERT_TRUE(app_->DownloadFile("n-1", dest("nfs/one.txt").string()));
    // A single file and a folder take different entry points, and both must go on without a lock.
    // The log line is still expected once for the two downloads together.
    ASSERT_TRUE(app_->DownloadFolder(dest("nfs").string(), "F", {{"n-2", "two.txt", 13}}));
    const std::string logged = log.text();
    EXPECT_EQ(readFile(dest("nfs/one.txt")), "unlocked body");
    EXPECT_EQ(readFile(dest("nfs/F/two.txt")), "unlocked body");
    EXPECT_EQ(test::occurrences(logged, "partial files cannot be locked here"), 1u) << logged;
  }
  {
    // EIO is not the "no locks here" answer, so the download must fail and leave no target file.
    RefusedLocks broken(EIO);
    const fs::path target = dest("nfs/three.txt");
    const std::string partial = PartialPaths::forDownload(target.string(), "n-3").data;
    EXPECT_EQ(app_->DownloadFile("n-3", target.string()).error().text,
              "failed to create destination file: open " + partial + ": input/output error");
    EXPECT_FALSE(fs::exists(target));
  }
  // The real lock is back: a partial file another holder has locked is refused as under way.
  const std::string four = dest("nfs/four.txt").string();
  const std::string held = PartialPaths::forDownload(four, "n-4").data;
  // The handle has to stay open during the next download, since it is what makes the partial file
  // count as taken.
  FileHandle holder = unfinishedFiles().openKept(held, 0600);
  ASSERT_TRUE(holder.valid());
  EXPECT_EQ(app_->DownloadFile("n-4", four).error().text,
            "failed to create destination file: a download of this transfer to " + four +
                " is under way");
  unfinishedFiles().forget(held);
  // The one event is from n-1: files of a folder report folder-file-complete instead, and n-3 and
  // n-4 failed.
  EXPECT_EQ(events("relay-complete").size(), 1u);
}

TEST_F(DownloadTest, FailuresAndTheirTexts) {
  server_.route("GET", "/api/v1/relay/download/*", TestResponse{200, {}, "data"});
  // The exact path must win over the wildcard above it, or the first case would get "data" and
  // succeed.
  server_.route("GET", "/api/v1/relay/download/gone", TestResponse{404, {}, "gone"});
  writeFile("plain-file", "x");
  fs::create_directories(dest("a-folder"));

  struct Case {
    std::string id;
    std::string target;
    std::string want;
  } cases[] = {
      {"gone", dest("never/made.txt").string(), "download error 404: gone"},
      {"t", dest("plain-file/inside.txt").string(),
       "mkdir: mkdir " + dest("plain-file").string() + ": not a directory"},
      {"t", dest("a-folder").string(),
       "failed to create destination file: open " + dest("a-folder").string() + ": is a directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app_->DownloadFile(c.id, c.target).error().text, c.want);
  }
  // The 404 has to be seen before the parent folder is made; otherwise a refused download would
  // leave an empty "never" behind.
  EXPECT_FALSE(fs::exists(dest("never")));
  EXPECT_EQ(listTree(files_.path()), (std::vector<std::string>{"a-folder", "plain-file"}));
  // These failures reach the caller through the returned status alone, with no event.
  EXPECT_TRUE(shell_.events().empty());

  // An ID cannot reach another endpoint.
  ASSERT_TRUE(app_->DownloadFile("../../users/me", dest("x.txt").string()));
  // The slashes of the ID are sent as %2F, so the whole ID stays one path segment and its dots
  // cannot climb.
  EXPECT_EQ(server_.requests().back().target, "/api/v1/relay/download/..%2F..%2Fusers%2Fme");

  auto unreachable = startApp("http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()));
  Status s = unreachable->DownloadFile("t", dest("y.txt").string());
  EXPECT_TRUE(s.error().text.starts_with("download request failed: request failed: "))
      << s.error().text;

  app_->setSession({});
  const std::size_t before = server_.requests().size();
  EXPECT_EQ(app_->DownloadFile("t", dest("z.txt").string()).error().text, "not authenticated");
  // The text lacks the "failed to download a.txt: " prefix, so the session is checked before the
  // list of files is worked through.
  EXPECT_EQ(app_->DownloadFolder(files_.str(), "F", {{"t", "a.txt", 1}}).error().text,
            "not authenticated");
  EXPECT_EQ(server_.requests().size(), before);
}

TEST_F(DownloadTest, FolderLandsUnderItsNameAndStopsAtTheFirstFailure) {
  server_.route("GET", "/api/v1/relay/download/*", [](const test::ReceivedRequest& r) {
    // The prefix "/api/v1/relay/download/" is 23 characters long, so substr(23) leaves the ID and
    // each body tells which transfer it came from.
    return r.path.ends_with("/bad") ? TestResponse{404, {}, "gone"}
                                    : TestResponse{200, {}, "body of " + r.path.substr(23)};
  });
  const std::string rootDir = (files_.path() / "Inbox").string();

  // The sizes 111 and 222 differ from the ten-byte bodies on purpose: they show below that the
  // completion event repeats the size from the list, not the bytes received.
  ASSERT_TRUE(app_->DownloadFolder(rootDir, "Photos",
                                   {{"f1", "2024/beach.jpg", 111}, {"f2", "top.txt", 222}}));
  EXPECT_EQ(readFile(dest("Inbox/Photos/2024/beach.jpg")), "body of f1");
  EXPECT_EQ(readFile(dest("Inbox/Photos/top.txt")), "body of f2");
  std::vector<std::string> wantNames = {"relay-progress", "folder-file-complete", "relay-progress",
                                        "folder-file-complete", "folder-download-done"};
  EXPECT_EQ(eventNames(), wantNames);
  EXPECT_EQ(
      events("folder-file-complete")[0].payload->dump(),
      json::Value(
          {{"transfer_id", "f1"}, {"save_path", rootDir + "/Photos/2024/beach.jpg"}, {"size", 111}})
          .dump());
  EXPECT_EQ(events("folder-download-done")[0].payload->dump(),
            json::Value({{"root_dir", rootDir}, {"count", 2}}).dump());

  const std::size_t before = server_.requests().size();
  Status s = app_->DownloadFolder(
      rootDir, "Second", {{"f1", "one.txt", 1}, {"bad", "sub/two.txt", 2}, {"f3", "3", 3}});
  EXPECT_EQ(s.error().text, "failed to download sub/two.txt: download error 404: gone");
  // Only f1 and bad were requested; f3 comes after the failure and is not tried. The finished
  // one.txt stays on disk, and no "sub" folder is made for the refused file.
  EXPECT_EQ(server_.requests().size(), before + 2);
  EXPECT_EQ(listTree(dest("Inbox/Second")), (std::vector<std::string>{"one.txt"}));
  // Two files of Photos and one of Second make three, while the done event is still the one from
  // Photos.
  EXPECT_EQ(events("folder-file-complete").size(), 3u);
  EXPECT_EQ(events("folder-download-done").size(), 1u);
}

// Both the folder name and the relative path are checked after their dots are resolved:
// "a/../../x.txt" becomes "../x.txt" and leaves F. Empty names are refused too, so an empty folder
// name cannot put files straight into the root.
TEST_F(DownloadTest, FolderEntriesCannotLeaveTheChosenFolder) {
  server_.route("GET", "/api/v1/relay/download/*", TestResponse{200, {}, "x"});
  const std::string rootDir = (files_.path() / "Inbox").string();
  struct Case {
    std::string folderName;
    std::string relativePath;
  } refused[] = {
      {"F", "../x.txt"}, {"F", "a/../../x.txt"}, {"F", "/etc/x.txt"},
      {"F", ""},         {"..", "x.txt"},        {"/tmp", "x.txt"},
      {"", "x.txt"},     {"F/../..", "x.txt"},   {"F", "a/b/../../.."},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.folderName + " | " + c.relativePath);
    Status s = app_->DownloadFolder(rootDir, c.folderName, {{"t", c.relativePath, 1}});
    EXPECT_EQ(s.error().text,
              "failed to download " + c.relativePath + ": destination outside the chosen folder");
  }
  // The check comes before the request and before any folder is made, so a refused entry leaves no
  // trace on the server, the disk or the page.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_FALSE(fs::exists(rootDir));
  EXPECT_TRUE(shell_.events().empty());

  // Climbing that stays inside is cleaned, not refused.
  ASSERT_TRUE(app_->DownloadFolder(rootDir, "./F", {{"t", "a/../b//./c.txt", 1}}));
  // "a/.." cancels out and the double slash and "." drop away, which leaves b/c.txt under F. The
  // event carries the cleaned path.
  EXPECT_EQ(events("folder-file-complete")[0].payload->at("save_path"), rootDir + "/F/b/c.txt");

  // An empty list fetches nothing and makes no folder.
  ASSERT_TRUE(app_->DownloadFolder((files_.path() / "Nothing").string(), "F", {}));
  EXPECT_FALSE(fs::exists(files_.path() / "Nothing"));
  EXPECT_EQ(events("folder-download-done").back().payload->at("count"), 0);
}

TEST_F(DownloadTest, TheBoundOperationReadsTheManifestList) {
  server_.route("GET", "/api/v1/relay/download/*", TestResponse{200, {}, "x"});
  const std::string rootDir = (files_.path() / "Inbox").string();
  json::Value list = json::Value::array();
  list.push_back({{"transferId", "t1"}, {"relativePath", "a.txt"}, {"fileSize", 1}});
  // Keys in another case still match, and a missing fileSize is accepted; the request for t2 below
  // proves the entry was read.
  list.push_back({{"TRANSFERID", "t2"}, {"relativepath", "b.txt"}});
  Result<json::Value> r = callBound(*app_, "DownloadFolder", json::Value{rootDir, "F", list});
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(server_.requests()[1].path, "/api/v1/relay/download/t2");

  json::Value bad = json::Value::array();
  // A number where the ID must be a string fails while the list is decoded, so the request count
  // stays at 2.
  bad.push_back({{"transferId", 5}});
  r = callBound(*app_, "DownloadFolder", json::Value{rootDir, "F", bad});
  ASSERT_FALSE(r);
  EXPECT_EQ(server_.requests().size(), 2u);
}

}  // namespace
}  // namespace tamrok
