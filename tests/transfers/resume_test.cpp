// Downloads that go on from where an earlier one stopped: the request's range and validator,
// each kind of answer a server may give to it, the partial file kept or removed, pause, and
// the bytes on disk at the end compared with the file as the server holds it.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/transfers/partial_file.h"
#include "helpers/raw_reply_server.h"
#include "support/file_handle.h"
#include "transfers/relay_fixture.h"

namespace tamrok {
namespace {

namespace fs = std::filesystem;
using test::TestResponse;

// How the test server answers a ranged request.
enum class Serves { Ranges, IgnoresRanges, RangeFromElsewhere };

class ResumeTest : public test::RelayFixture {
 protected:
  fs::path dest(const std::string& relative) const { return files_.path() / relative; }

  static void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  // A download route for `id` holding `content` under the ETag `etag`, answering Range as
  // `mode` says; If-Range that does not match gets the whole file, as HTTP asks.
  void serve(const std::string& id, const std::string& content, const std::string& etag,
             Serves mode) {
    server_.route("GET", "/api/v1/relay/download/" + id, [=](const test::ReceivedRequest& r) {
      const std::optional<std::string> range = r.header("Range");
      const std::optional<std::string> ifRange = r.header("If-Range");
      const bool honoured = mode != Serves::IgnoresRanges && range &&
                            range->starts_with("bytes=") && (!ifRange || *ifRange == etag);
      if (!honoured) return TestResponse{200, {{"ETag", etag}}, content};
      const std::size_t start = std::stoul(range->substr(6));
      if (start >= content.size()) {
        return TestResponse{
            416, {{"Content-Range", "bytes */" + std::to_string(content.size())}}, ""};
      }
      const std::size_t from = mode == Serves::RangeFromElsewhere ? start / 2 : start;
      return TestResponse{206,
                          {{"ETag", etag},
                           {"Content-Range", "bytes " + std::to_string(from) + "-" +
                                                 std::to_string(content.size() - 1) + "/" +
                                                 std::to_string(content.size())}},
                          content.substr(from)};
    });
  }

  // The Range header of each request from the `from`th on.
  std::vector<std::optional<std::string>> rangesAsked(std::size_t from = 0) const {
    std::vector<std::optional<std::string>> out;
    const auto all = server_.requests();
    for (std::size_t i = from; i < all.size(); ++i) out.push_back(all[i].header("Range"));
    return out;
  }
};

TEST_F(ResumeTest, EachAnswerToARangedRequestEndsWithTheSameBytes) {
  const std::string content = pattern(200000);
  struct Case {
    const char* label;
    std::string partial;    // what the partial file holds before the call
    std::string validator;  // kept beside it ("" for none)
    Serves mode;
    std::vector<std::optional<std::string>> wantRanges;
    std::int64_t firstReport;  // bytes_read of the first progress event; 0: a fresh start
  } cases[] = {
      {"206 continues the partial file",
       content.substr(0, 70000),
       "\"v1\"",
       Serves::Ranges,
       {"bytes=70000-"},
       70000},
      {"no validator: the range alone", content.substr(0, 1), "", Serves::Ranges, {"bytes=1-"}, 1},
      {"200 starts over",
       std::string(70000, 'x'),
       "\"v1\"",
       Serves::IgnoresRanges,
       {"bytes=70000-"},
       0},
      {"If-Range that no longer matches gets a 200",
       std::string(5000, 'y'),
       "\"old\"",
       Serves::Ranges,
       {"bytes=5000-"},
       0},
      {"416 asks again for the whole file",
       content + "more",
       "\"v1\"",
       Serves::Ranges,
       {"bytes=200004-", std::nullopt},
       0},
      {"a range that starts elsewhere asks again",
       content.substr(0, 90000),
       "\"v1\"",
       Serves::RangeFromElsewhere,
       {"bytes=90000-", std::nullopt},
       0},
      {"no partial file, no range", "", "", Serves::Ranges, {std::nullopt}, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string id = "r-" + std::to_string(++n);
    const fs::path target = dest(id + "/file.bin");
    fs::create_directories(target.parent_path());
    const PartialPaths partial = PartialPaths::forDownload(target.string(), id);
    if (!c.partial.empty()) writeBytes(partial.data, c.partial);
    if (!c.validator.empty()) writeBytes(partial.validator, c.validator);
    const std::size_t requestsBefore = server_.requests().size();
    const std::size_t eventsBefore = events("relay-progress").size();
    serve(id, content, "\"v1\"", c.mode);

    ASSERT_TRUE(app_->DownloadFile(id, target.string()));
    EXPECT_TRUE(readFile(target) == content);
    EXPECT_EQ(listTree(target.parent_path()), (std::vector<std::string>{"file.bin"}));
    EXPECT_EQ(rangesAsked(requestsBefore), c.wantRanges);
    const std::optional<std::string> ifRange =
        server_.requests()[requestsBefore].header("If-Range");
    EXPECT_EQ(ifRange, c.validator.empty() || !c.wantRanges.front()
                           ? std::nullopt
                           : std::optional<std::string>(c.validator));
    std::vector<test::FakeShell::Event> progress = events("relay-progress");
    progress.erase(progress.begin(), progress.begin() + static_cast<std::ptrdiff_t>(eventsBefore));
    ASSERT_FALSE(progress.empty());
    const std::int64_t first = progress.front().payload->at("bytes_read");
    if (c.firstReport > 0) {
      EXPECT_EQ(first, c.firstReport);
    } else {
      EXPECT_GT(first, 0);
      EXPECT_LE(first, 32768);
    }
    EXPECT_EQ(progress.front().payload->at("size"), 200000);
    EXPECT_EQ(progress.back().payload->at("bytes_read"), 200000);
  }
}

TEST_F(ResumeTest, ACutKeepsThePartialFileAndTheNextCallFetchesOnlyTheRest) {
  const std::string content = pattern(1000);
  const fs::path target = dest("cut/report.txt");
  writeFile("cut/report.txt", "the user's own file");
  ::chmod(target.c_str(), 0640);
  {
    test::RawReplyServer raw(
        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nETag: \"v1\"\r\n\r\n" + content.substr(0, 600),
        test::RawReplyServer::After::Close);
    auto app = startApp(raw.url());
    Status s = app->DownloadFile("t-cut", target.string());
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().text.starts_with("failed to save file: ") ||
                s.error().text == "download incomplete: 600/1000 bytes")
        << s.error().text;
  }
  // The destination is as it was; the resume point waits beside it, hidden.
  const PartialPaths partial = PartialPaths::forDownload(target.string(), "t-cut");
  EXPECT_EQ(readFile(target), "the user's own file");
  EXPECT_EQ(readFile(partial.data), content.substr(0, 600));
  EXPECT_EQ(readFile(partial.validator), "\"v1\"");
  EXPECT_EQ(fs::path(partial.data).filename().string().front(), '.');

  serve("t-cut", content, "\"v1\"", Serves::Ranges);
  ASSERT_TRUE(app_->DownloadFile("t-cut", target.string()));
  EXPECT_EQ(rangesAsked(), (std::vector<std::optional<std::string>>{"bytes=600-"}));
  EXPECT_TRUE(readFile(target) == content);
  EXPECT_EQ(listTree(dest("cut")), (std::vector<std::string>{"report.txt"}));
  // The replaced file's permission bits stay.
  EXPECT_EQ(static_cast<int>(fs::status(target).permissions() & fs::perms::all), 0640);
  EXPECT_EQ(events("relay-complete").back().payload->at("size"), 1000);
}

TEST_F(ResumeTest, AnswersThatEndTheTransferRemoveThePartialFileOthersKeepIt) {
  struct Case {
    int status;
    bool kept;
  } cases[] = {{404, false}, {410, false}, {500, true}, {503, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string id = "s-" + std::to_string(c.status);
    const fs::path target = dest(id + ".bin");
    const PartialPaths partial = PartialPaths::forDownload(target.string(), id);
    writeBytes(partial.data, "first half");
    writeBytes(partial.validator, "\"v\"");
    server_.route("GET", "/api/v1/relay/download/" + id, TestResponse{c.status, {}, "gone"});
    EXPECT_EQ(app_->DownloadFile(id, target.string()).error().text,
              "download error " + std::to_string(c.status) + ": gone");
    EXPECT_EQ(fs::exists(partial.data), c.kept);
    EXPECT_EQ(fs::exists(partial.validator), c.kept);
    EXPECT_FALSE(fs::exists(target));
  }
}

TEST_F(ResumeTest, DeclineAndCancelRemoveThePartialFilesOfThatTransfer) {
  server_.route("POST", "/api/v1/transfers/*", TestResponse{200, {}, "{}"});
  server_.route("DELETE", "/api/v1/relay/*", TestResponse{204, {}, ""});
  server_.route("GET", "/api/v1/relay/download/*", TestResponse{503, {}, "busy"});
  const fs::path target = dest("decided.bin");
  const PartialPaths other = PartialPaths::forDownload(target.string(), "someone-else");
  writeBytes(other.data, "not this transfer's");
  for (const std::string id : {"declined", "cancelled"}) {
    SCOPED_TRACE(id);
    const PartialPaths partial = PartialPaths::forDownload(target.string(), id);
    writeBytes(partial.data, "half");
    // A failed attempt keeps it, and this process now knows whose it is.
    ASSERT_FALSE(app_->DownloadFile(id, target.string()));
    ASSERT_TRUE(fs::exists(partial.data));
    ASSERT_TRUE(id == "declined" ? app_->DeclineTransfer(id) : app_->CancelTransfer(id));
    EXPECT_FALSE(fs::exists(partial.data));
  }
  EXPECT_EQ(readFile(other.data), "not this transfer's");
}

TEST_F(ResumeTest, PauseStopsAtOnceKeepsThePartialFileAndTheNextCallResumes) {
  const std::string content = pattern(5000);
  const fs::path target = dest("paused.bin");
  // The first 3000 bytes arrive, then the connection stays open without another byte.
  test::RawReplyServer raw(
      "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nETag: \"p1\"\r\n\r\n" + content.substr(0, 3000),
      test::RawReplyServer::After::Hold);
  auto app = startApp(raw.url());
  std::future<Status> running =
      std::async(std::launch::async, [&] { return app->DownloadFile("p-1", target.string()); });
  while (raw.requestsSeen() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the bytes on their way
  ASSERT_TRUE(app->PauseDownload("p-1"));
  // Well before the client's own 120-second limit; no tighter bound on a loaded machine.
  ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(running.get().error().text, "download paused");
  raw.stop();

  const PartialPaths partial = PartialPaths::forDownload(target.string(), "p-1");
  const std::string kept = readFile(partial.data);
  EXPECT_TRUE(kept == content.substr(0, kept.size()));
  EXPECT_FALSE(fs::exists(target));

  serve("p-1", content, "\"p1\"", Serves::Ranges);
  ASSERT_TRUE(app_->DownloadFile("p-1", target.string()));
  EXPECT_EQ(server_.requests().front().header("Range"),
            kept.empty()
                ? std::nullopt
                : std::optional<std::string>("bytes=" + std::to_string(kept.size()) + "-"));
  EXPECT_TRUE(readFile(target) == content);
  EXPECT_EQ(listTree(files_.path()), (std::vector<std::string>{"paused.bin"}));
}

TEST_F(ResumeTest, ASlowBodyStillReportsProgressOftenNotOnlyPer32KiB) {
  // A server that sends 2,000 bytes as 20 pieces of 100, one every 100 ms: far less than one
  // copy buffer in all, so only the time rule can report before the end.
  FileHandle listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
  const std::string content = pattern(2000);
  std::thread server([&] {
    FileHandle conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::read(conn.get(), &c, 1) == 1) head += c;
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n";
    if (::write(conn.get(), reply.data(), reply.size()) < 0) return;
    for (std::size_t at = 0; at < content.size(); at += 100) {
      if (::write(conn.get(), content.data() + at, 100) < 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  auto app = startApp("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
  const fs::path target = dest("slow.bin");
  Status s = app->DownloadFile("slow", target.string());
  server.join();
  ASSERT_TRUE(s) << s.error().text;
  EXPECT_TRUE(readFile(target) == content);
  const auto progress = events("relay-progress");
  // About eight in two seconds; a loaded machine may merge some, never down to one.
  EXPECT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.back().payload->at("bytes_read"), 2000);
}

TEST_F(ResumeTest, AFolderNeverWritesThroughALinkBelowTheChosenFolder) {
  server_.route("GET", "/api/v1/relay/download/*", TestResponse{200, {}, "payload"});
  const fs::path root = dest("Inbox");
  const fs::path elsewhere = dest("elsewhere");
  fs::create_directories(root / "F" / "sub");
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, root / "F" / "linked");
  fs::create_symlink(elsewhere / "target.txt", root / "F" / "sub" / "file.txt");
  fs::create_directory_symlink(elsewhere, root / "G");
  ASSERT_EQ(::mkfifo((root / "F" / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((root / "F" / "pipe-folder").c_str(), 0600), 0);

  const std::string outside = "destination outside the chosen folder";
  struct Case {
    std::string folder;
    std::string relative;
    std::string error;  // after "failed to download REL: "; "" when the file lands
    std::string landsAt;
  } cases[] = {
      // Refused before any request, as the way stands.
      {"F", "linked/x.txt", outside, ""},  // a linked folder below the chosen one
      {"F", "sub/file.txt", outside, ""},  // the file itself a link
      {"G", "y.txt", outside, ""},         // the folder's own name a link
      {"F", "../x.txt", outside, ""},      // climbing out by name
      {"F", "sub/../../x.txt", outside, ""},
      // Names are cleaned as text: "linked/.." is F itself, never the link's parent.
      {"F", "linked/../z.txt", "", "F/z.txt"},
      // A pipe in the file's place is replaced, never opened (that would wait for a reader).
      {"F", "pipe", "", "F/pipe"},
      // A pipe where a folder belongs: nothing can be made below it.
      {"F", "pipe-folder/x.txt",
       "mkdir: open " + (root / "F" / "pipe-folder").string() + ": not a directory", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + "/" + c.relative);
    const std::size_t before = server_.requests().size();
    Status s = app_->DownloadFolder(root.string(), c.folder, {{"t", c.relative, 7}});
    if (c.error.empty()) {
      ASSERT_TRUE(s) << s.error().text;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / c.landsAt)));
      EXPECT_EQ(readFile(root / c.landsAt), "payload");
    } else {
      EXPECT_EQ(s.error().text, "failed to download " + c.relative + ": " + c.error);
      if (c.error == outside) {
        EXPECT_EQ(server_.requests().size(), before);
      }
    }
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // The chosen folder itself may be a link: the user picked it.
  fs::create_directory_symlink(root, dest("InboxLink"));
  ASSERT_TRUE(app_->DownloadFolder(dest("InboxLink").string(), "F", {{"t", "sub/new.txt", 7}}));
  EXPECT_EQ(readFile(root / "F" / "sub" / "new.txt"), "payload");
}

// The way to a file is checked before its request, and the file is then written by a request
// that takes a while: a local process can swap a link in between. The folder the file is made
// in is opened one component at a time when the first byte is due, and the rename happens in
// that same open folder, so the swap is refused or lands the file where the check saw it.
TEST_F(ResumeTest, ALinkSwappedInWhileAFolderDownloadsRedirectsNothing) {
  enum class Swap { ParentFolder, FinalFile, ChosenFolder };
  struct Case {
    const char* name;
    Swap swap;
    bool refused;        // the second file ends with "destination outside the chosen folder"
    const char* landed;  // else: where the second file is now, from the test's folder
  } cases[] = {
      {"a folder below the chosen one", Swap::ParentFolder, true, nullptr},
      // A rename replaces the link itself; what it pointed at is never opened.
      {"the file's own name", Swap::FinalFile, false, "Inbox/F/sub/2.txt"},
      // Opened once, before the first file: the files go on into the folder that was chosen.
      {"the chosen folder", Swap::ChosenFolder, false, "Inbox-moved/F/sub/2.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dest("Inbox"));
    fs::remove_all(dest("Inbox-moved"));
    fs::remove_all(dest("elsewhere"));
    const fs::path root = dest("Inbox");
    const fs::path elsewhere = dest("elsewhere");
    fs::create_directories(elsewhere / "sub");
    writeBytes((elsewhere / "secret.txt").string(), "not yours");

    server_.route("GET", "/api/v1/relay/download/one", TestResponse{200, {}, "first"});
    // The second request comes after the first file is in place and after the second one's
    // check: the swap happens while it is answered.
    server_.route("GET", "/api/v1/relay/download/two", [&](const test::ReceivedRequest&) {
      std::error_code ec;
      switch (c.swap) {
        case Swap::ParentFolder:
          fs::rename(root / "F" / "sub", root / "F" / "sub-moved", ec);
          fs::create_directory_symlink(elsewhere / "sub", root / "F" / "sub", ec);
          break;
        case Swap::FinalFile:
          fs::create_symlink(elsewhere / "secret.txt", root / "F" / "sub" / "2.txt", ec);
          break;
        case Swap::ChosenFolder:
          fs::rename(root, dest("Inbox-moved"), ec);
          fs::create_directory_symlink(elsewhere, root, ec);
          break;
      }
      EXPECT_FALSE(ec) << ec.message();
      return TestResponse{200, {}, "second"};
    });

    Status s = app_->DownloadFolder(root.string(), "F",
                                    {{"one", "sub/1.txt", 5}, {"two", "sub/2.txt", 6}});
    if (c.refused) {
      EXPECT_EQ(s.error().text,
                "failed to download sub/2.txt: destination outside the chosen folder");
    } else {
      ASSERT_TRUE(s) << s.error().text;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dest(c.landed))));
      EXPECT_EQ(readFile(dest(c.landed)), "second");
    }
    // Nothing was written outside: not the file, not its partial file, not its validator.
    EXPECT_TRUE(fs::is_empty(elsewhere / "sub"));
    EXPECT_EQ(readFile(elsewhere / "secret.txt"), "not yours");
    EXPECT_EQ(listTree(elsewhere), (std::vector<std::string>{"secret.txt", "sub"}));
  }
}

}  // namespace
}  // namespace tamrok
