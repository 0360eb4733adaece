// The typed side of the codec: the values records hold after decoding, and the JSON written
// for records the client builds itself.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "records/codec.h"

namespace tamrok::records {
namespace {

json::Value read(const char* text) {
  auto v = json::readFirstValue(text);
  // A non-fatal check, because ASSERT macros cannot be used in a function that returns a value.
  // After a failure the caller gets a null value and the test goes on.
  EXPECT_TRUE(v.ok()) << text;
  return v ? *v : json::Value();
}

std::string written(const json::Value& v) {
  auto text = json::writeCompact(v);
  // A write failure becomes part of the returned text, so the caller's comparison fails and shows
  // the reason.
  return text ? *text : "unwritable: " + text.error().text;
}

TEST(RecordsCodec, DecodedTransferHoldsTypedValues) {
  auto t = decode<Transfer>(read(
      R"({"id":"t1","sender_id":"u1","recipient_id":"u2","filename":"a.txt","file_size":1234,
          "mime_type":"","status":"pending","chunk_count":0,
          "created_at":"2024-03-05T07:08:09.25+05:30"})"));
  ASSERT_TRUE(t.ok()) << t.error().text;
  Transfer want;
  want.ID = "t1";
  want.SenderID = "u1";
  want.RecipientID = "u2";
  want.Filename = "a.txt";
  want.FileSize = 1234;
  // The body contains an empty mime_type and a zero chunk_count, so these are set here to differ
  // from absent ones. Checksum and CompletedAt have no member in the body and must stay without a
  // value.
  want.MimeType = "";
  want.Status = "pending";
  want.ChunkCount = 0;
  // Seconds since 1970 in UTC, nanoseconds, and the offset in seconds. 07:08:09 at +05:30 is
  // 01:38:09 UTC, .25 s is 250000000 ns, and 5.5 hours are 19800 s.
  want.CreatedAt = json::TimeStamp{1709602689, 250000000, 19800};
  EXPECT_EQ(*t, want);
  EXPECT_FALSE(t->Checksum.has_value());
  EXPECT_FALSE(t->CompletedAt.has_value());
}

TEST(RecordsCodec, RecordBuiltAfterUploadIsWrittenWithEmptyValues) {
  // The record returned after an upload: only the reply's values and "pending".
  Transfer t;
  t.ID = "0123456789abcdef0123456789abcdef";
  t.Filename = "report.pdf";
  t.FileSize = 5;
  t.Status = "pending";
  // Members the record must have are written even when unset: the two user ids as "" and
  // created_at as the zero time, year 1. The unset MimeType, ChunkCount, Checksum and CompletedAt
  // leave no member at all.
  EXPECT_EQ(written(encode(t)),
            R"({"id":"0123456789abcdef0123456789abcdef","sender_id":"","recipient_id":"",)"
            R"("filename":"report.pdf","file_size":5,"status":"pending",)"
            R"("created_at":"0001-01-01T00:00:00Z"})");
}

TEST(RecordsCodec, BuiltResultsFollowOmissionRules) {
  struct Case {
    const char* name;
    json::Value value;
    const char* want;
  };
  // An empty string is treated differently by field. LoginResult drops an empty avatar_url but
  // keeps an empty email, while User writes avatar_url as "" when it is present and drops it only
  // when given as {}. Lists follow the same split: an absent one is null, an empty one is [].
  const Case cases[] = {
      {"login result from a poll whose profile request failed",
       encode(LoginResult{"u1", "", "", "", "a", ""}),
       R"({"user_id":"u1","username":"","email":"","access_token":"a","refresh_token":""})"},
      {"login result with avatar", encode(LoginResult{"u1", "ann", "e@x", "p", "a", "r"}),
       R"({"user_id":"u1","username":"ann","email":"e@x","avatar_url":"p","access_token":"a",)"
       R"("refresh_token":"r"})"},
      {"register result with empty email", encode(RegisterResult{"u1", "ann", "", "a"}),
       R"({"user_id":"u1","username":"ann","email":"","access_token":"a"})"},
      {"user with every optional absent", encode(User{"u1", "ann", "", {}, true, {}}),
       R"({"id":"u1","username":"ann","online":true})"},
      {"user with a zero created_at present",
       encode(User{"u1", "ann", "", "", false, json::TimeStamp{}}),
       R"({"id":"u1","username":"ann","avatar_url":"","online":false,)"
       R"("created_at":"0001-01-01T00:00:00Z"})"},
      {"absent list", encode(std::optional<std::vector<Contact>>{}), "null"},
      {"empty list", encode(std::optional<std::vector<Contact>>{std::vector<Contact>{}}), "[]"},
      {"plain vector", encode(std::vector<Notification>{Notification{}}),
       R"([{"id":"","user_id":"","type":"","title":"","message":"","read":false,)"
       R"("created_at":"0001-01-01T00:00:00Z"}])"},
      {"search result with absent users", encode(SearchResult{}), R"({"users":null,"total":0})"},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.value), c.want) << c.name;
}

TEST(RecordsCodec, ListShapes) {
  // The optional wrapper keeps null apart from []: null gives no list, and [] gives a list with no
  // elements.
  auto absent = decode<std::optional<std::vector<Contact>>>(read("null"));
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());

  auto empty = decode<std::optional<std::vector<Contact>>>(read("[]"));
  ASSERT_TRUE(empty.ok());
  ASSERT_TRUE(empty->has_value());
  EXPECT_TRUE((*empty)->empty());

  // A plain vector has no absent state: null reads as no elements.
  auto plain = decode<std::vector<Transfer>>(read("null"));
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE(plain->empty());

  // Members missing from an element fall back to defaults, so the first transfer's FileSize is 0
  // and does not pick up the second one's 2.
  auto two = decode<std::vector<Transfer>>(read(R"([{"id":"a"},{"id":"b","file_size":2}])"));
  ASSERT_TRUE(two.ok());
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].ID, "a");
  EXPECT_EQ((*two)[1].FileSize, 2);
  EXPECT_EQ((*two)[0].FileSize, 0);
}

TEST(RecordsCodec, DecodeThenEncodeIsStable) {
  // What the page receives, read back as if the service had sent it, gives the same record.
  const char* const bodies[] = {
      R"({"id":"u1","username":"ann","avatar_url":"","online":true,"created_at":"2024-03-05T07:08:09.123-01:00"})",
      R"({"id":"t1","file_size":7,"chunk_count":0,"status":"failed","created_at":"2024-03-05T07:08:09Z","completed_at":"0001-01-01T00:00:00Z"})",
      R"({"users":[{"id":"u1","username":"a","email":"e"}],"total":1})",
  };
  // The argument only supplies the type to decode. A failed ASSERT leaves just this lambda, so the
  // remaining checks still run.
  auto check = [](auto record, const char* body) {
    using T = decltype(record);
    auto first = decode<T>(read(body));
    ASSERT_TRUE(first.ok()) << body << ": " << first.error().text;
    auto second = decode<T>(encode(*first));
    ASSERT_TRUE(second.ok()) << body << ": " << second.error().text;
    // Records are compared instead of text, because encoding can add members: the transfer body
    // has no sender_id, yet it is written back as "".
    EXPECT_EQ(*second, *first) << body;
  };
  check(User{}, bodies[0]);
  check(Transfer{}, bodies[1]);
  check(SearchResult{}, bodies[2]);
}

}  // namespace
}  // namespace tamrok::records
