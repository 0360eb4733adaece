// SendFile against a real server, the body read back by busboy: what is sent, the events, the
// returned record and every error text.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/transfers/upload_body.h"
#include "records/events.h"
#include "transfers/busboy_parse.h"
#include "transfers/relay_fixture.h"

namespace tamrok {
namespace {

using test::TestResponse;

class SendFileTest : public test::RelayFixture {
 protected:
  void SetUp() override {
    RelayFixture::SetUp();
    server_.route("POST", "/api/v1/relay/upload/*", [](const test::ReceivedRequest& r) {
      const std::string id = r.header("X-Transfer-Id").value_or("");
      return TestResponse{
          201,
          {},
          "{\"transfer_id\":\"" + id + "\",\"filename\":\"stored.bin\",\"size\":77,\"extra\":1}"};
    });
  }
};

bool isHexID(const std::string& id) {
  return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(SendFileTest, StreamsOnePartAndReportsEveryRead) {
  struct Case {
    std::size_t size;
    std::vector<std::int64_t> reads;  // bytes_read of each progress event
  } cases[] = {
      {0, {}},
      {32768, {32768}},
      {32769, {32768, 32769}},
      {100000, {32768, 65536, 98304, 100000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::size_t before = shell_.eventsBesideLedger().size();
    const std::size_t requestsBefore = server_.requests().size();
    const std::string bytes = pattern(c.size);
    const std::string path = writeFile("case-" + std::to_string(c.size) + ".bin", bytes);

    Result<records::Transfer> sent = app_->SendFile("peer-7", path);
    ASSERT_TRUE(sent) << sent.error().text;

    const auto all = server_.requests();
    ASSERT_EQ(all.size(), requestsBefore + 1);
    const test::ReceivedRequest& req = all.back();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/api/v1/relay/upload/peer-7");
    EXPECT_TRUE(req.chunked);
    EXPECT_FALSE(req.header("Content-Length"));
    EXPECT_EQ(req.header("Authorization"), "Bearer tok-1");
    const std::string id = req.header("X-Transfer-Id").value_or("");
    EXPECT_TRUE(isHexID(id)) << id;
    const std::string contentType = req.header("Content-Type").value_or("");
    ASSERT_TRUE(contentType.starts_with("multipart/form-data; boundary=")) << contentType;

    const test::ParsedBody parsed = test::parseWithBusboy(contentType, req.body);
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.parts.size(), 1u);
    EXPECT_EQ(parsed.parts[0].field, "file");
    EXPECT_EQ(parsed.parts[0].filename, "case-" + std::to_string(c.size) + ".bin");
    EXPECT_EQ(parsed.parts[0].mimeType, "application/octet-stream");
    EXPECT_TRUE(parsed.parts[0].content == bytes);

    // Events of this call: one progress per read, then the completion.
    const auto all_events = shell_.eventsBesideLedger();
    std::vector<test::FakeShell::Event> mine(all_events.begin() + before, all_events.end());
    ASSERT_EQ(mine.size(), c.reads.size() + 1);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      EXPECT_EQ(mine[i].name, "relay-progress");
      const json::Value& p = *mine[i].payload;
      const double want = static_cast<double>(c.reads[i]) / static_cast<double>(c.size) * 100.0;
      EXPECT_EQ(p.dump(), json::Value({{"transfer_id", id},
                                       {"filename", parsed.parts[0].filename},
                                       {"size", c.size},
                                       {"bytes_read", c.reads[i]},
                                       {"progress", want}})
                              .dump());
    }
    if (!c.reads.empty()) {
      EXPECT_EQ(mine[c.reads.size() - 1].payload->at("progress"), 100.0);
    }
    EXPECT_EQ(mine.back().name, "relay-complete");
    EXPECT_EQ(mine.back().payload->dump(),
              json::Value({{"transfer_id", id}, {"filename", "stored.bin"}, {"size", 77}}).dump());

    // The record is the reply's, with every other field empty.
    records::Transfer want;
    want.ID = id;
    want.Filename = "stored.bin";
    want.FileSize = 77;
    want.Status = "pending";
    EXPECT_EQ(*sent, want);
  }
}

// libcurl asks for more of the body only once it has sent what it had: the reads that filled
// one call are reported when the next call comes, so the page never shows as sent what still
// waits in libcurl's buffer (a whole MiB of it). Each read still gets its own report, in order.
TEST_F(SendFileTest, ReadsAreReportedOnceLibcurlComesBackForMore) {
  const std::string path = writeFile("held.bin", pattern(100000));
  Result<OpenedSource> opened = openSource(path, "held.bin");
  ASSERT_TRUE(opened) << opened.error().text;
  const net::MultipartFileFrame frame("file", "held.bin", "application/octet-stream");
  ProgressReader reader(app_->peerChannel(), shell_, std::move(opened->file), path, 100000,
                        "t-held", "held.bin", "peer-7");
  MultipartUploadBody body(frame, reader);
  const auto reported = [this] {
    std::vector<std::int64_t> out;
    for (const auto& e : events("relay-progress")) out.push_back(e.payload->at("bytes_read"));
    return out;
  };
  std::vector<char> buffer(1 << 20);
  std::string sent;
  // A call with room for two reads and the head's start: nothing is reported yet.
  Result<std::size_t> n = body.read(buffer.data(), 65536);
  ASSERT_TRUE(n);
  sent.append(buffer.data(), *n);
  EXPECT_EQ(reported(), std::vector<std::int64_t>{});
  // libcurl is back: the reads of the first call are reported, those of this one are held.
  n = body.read(buffer.data(), buffer.size());
  ASSERT_TRUE(n);
  sent.append(buffer.data(), *n);
  EXPECT_EQ(reported(), (std::vector<std::int64_t>{32768, 65536}));
  // The call that finds the body's end reports the rest.
  n = body.read(buffer.data(), buffer.size());
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
  EXPECT_EQ(reported(), (std::vector<std::int64_t>{32768, 65536, 98304, 100000}));
  EXPECT_NE(sent.find(pattern(100000)), std::string::npos);
}

TEST_F(SendFileTest, ProgressOfAnEmptyMeasuredSizeIsOneHundred) {
  // A file measured at 0 bytes that grew before it was read: the quotient has no number form.
  EXPECT_EQ(records::UploadProgress::at("t", "f", 0, 5).Progress, 100.0);
  EXPECT_EQ(records::UploadProgress::at("t", "f", 10, 15).Progress, 150.0);
}

TEST_F(SendFileTest, SanitizedNameTravelsEscapedIDsStayOneSegment) {
  const std::string path = writeFile("sub/a\"b.txt", "hello");
  // The recipient cannot reach another endpoint, whatever it holds.
  ASSERT_TRUE(app_->SendFile("../../users/me?x=1", path));
  const test::ReceivedRequest req = server_.requests().back();
  EXPECT_EQ(req.target, "/api/v1/relay/upload/..%2F..%2Fusers%2Fme%3Fx%3D1");
  const test::ParsedBody parsed = test::parseWithBusboy(*req.header("Content-Type"), req.body);
  ASSERT_EQ(parsed.parts.size(), 1u);
  EXPECT_EQ(parsed.parts[0].filename, "ab.txt");
  EXPECT_EQ(parsed.parts[0].content, "hello");
}

TEST_F(SendFileTest, NoTokenNoAuthorizationHeader) {
  app_->setSession({"me-1", "", ""});
  ASSERT_TRUE(app_->SendFile("peer-7", writeFile("x.txt", "x")));
  EXPECT_FALSE(server_.requests().back().header("Authorization"));
}

TEST_F(SendFileTest, FailuresAndTheirTexts) {
  const std::string file = writeFile("f.txt", "abc");
  const std::string missing = (files_.path() / "missing.txt").string();

  // Replies that are refused or cannot be read.
  struct Case {
    TestResponse reply;
    std::string wantPrefix;
  } cases[] = {
      {{413, {}, "too large"}, "upload error 413: too large"},
      {{500, {}, ""}, "upload error 500: "},
      {{200, {}, "{not json"}, "failed to decode response: "},
      {{200, {}, ""}, "failed to decode response: EOF"},
      {{200, {}, "{\"transfer_id\":\"t\",\"size\":\"12\"}"}, "failed to decode response: "},
      {{200, {}, "[1]"}, "failed to decode response: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wantPrefix);
    server_.route("POST", "/api/v1/relay/upload/peer-7", c.reply);
    const std::size_t before = shell_.eventsBesideLedger().size();
    Result<records::Transfer> r = app_->SendFile("peer-7", file);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with(c.wantPrefix)) << r.error().text;
    if (c.reply.status != 200) {
      EXPECT_EQ(r.error().text, c.wantPrefix);
    }
    // Progress went out; no completion follows a failure.
    for (std::size_t i = before; i < shell_.eventsBesideLedger().size(); ++i) {
      EXPECT_EQ(shell_.eventsBesideLedger()[i].name, "relay-progress");
    }
  }

  // A reply without a file name still makes a record.
  server_.route("POST", "/api/v1/relay/upload/peer-7",
                TestResponse{200, {}, "{\"transfer_id\":\"t-1\",\"size\":3}"});
  Result<records::Transfer> noName = app_->SendFile("peer-7", file);
  ASSERT_TRUE(noName);
  EXPECT_EQ(noName->Filename, "");
  EXPECT_EQ(events("relay-complete").back().payload->at("filename"), "");

  Result<records::Transfer> r = app_->SendFile("peer-7", missing);
  EXPECT_EQ(r.error().text, "failed to open file: open " + missing + ": no such file or directory");
  // Only regular files are sent; a folder is refused before any request (safety_test.cpp
  // has pipes).
  const std::size_t beforeFolder = server_.requests().size();
  r = app_->SendFile("peer-7", files_.str());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "not a regular file: " + files_.path().filename().string());
  EXPECT_EQ(server_.requests().size(), beforeFolder);

  app_->setSession({});
  const std::size_t requestsBefore = server_.requests().size();
  r = app_->SendFile("peer-7", file);
  EXPECT_EQ(r.error().text, "not authenticated");
  EXPECT_EQ(server_.requests().size(), requestsBefore);

  // Nobody listening.
  auto unreachable = startApp("http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()));
  r = unreachable->SendFile("peer-7", file);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text.starts_with("upload failed: ")) << r.error().text;
  EXPECT_EQ(r.error().text.find("request failed"), std::string::npos) << r.error().text;
}

}  // namespace
}  // namespace tamrok
