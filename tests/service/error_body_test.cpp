// What is kept of a refusal's body: everything up to the limit, then the first ErrorBody::kLimit
// bytes cut back to whole characters and marked.

#include "app/service/error_body.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamrok {
namespace {

constexpr std::size_t kLimit = ErrorBody::kLimit;
const std::string kMark(ErrorBody::kTruncatedMark);

TEST(ErrorBody, KeepsUpToTheLimitThenStops) {
  struct Case {
    std::string label;
    std::vector<std::string> chunks;
    std::string want;
    std::vector<bool> answers;  // what append() said for each chunk
  } cases[] = {
      {"empty", {}, "", {}},
      {"a sentence", {"not ", "found"}, "not found", {true, true}},
      {"exactly the limit",
       {std::string(kLimit - 1, 'a'), "b"},
       std::string(kLimit - 1, 'a') + "b",
       {true, true}},
      {"one byte over in one chunk",
       {std::string(kLimit + 1, 'a')},
       std::string(kLimit, 'a') + kMark,
       {false}},
      {"over across chunks, then more",
       {std::string(kLimit - 2, 'a'), "bcd", "never kept"},
       std::string(kLimit - 2, 'a') + "bc" + kMark,
       {true, false, false}},
      {"the limit reached, then one more byte",
       {std::string(kLimit, 'a'), "b"},
       std::string(kLimit, 'a') + kMark,
       {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ErrorBody body;
    std::vector<bool> answers;
    for (const std::string& chunk : c.chunks) answers.push_back(body.append(chunk));
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(body.text(), c.want);
    EXPECT_EQ(body.truncated(), c.want.ends_with(kMark));
  }
}

TEST(ErrorBody, ACutNeverSplitsACharacter) {
  // The limit falls after `before` ASCII bytes plus the first `kept` bytes of `character`.
  struct Case {
    std::string character;
    std::size_t kept;
    bool whole;  // the kept bytes end on a whole character
  } cases[] = {
      {"\xC3\xA9", 1, false},          // é
      {"\xC3\xA9", 2, true},           //
      {"\xE2\x82\xAC", 1, false},      // €
      {"\xE2\x82\xAC", 2, false},      //
      {"\xE2\x82\xAC", 3, true},       //
      {"\xF0\x9F\x98\x80", 3, false},  // 😀
      {"\xF0\x9F\x98\x80", 4, true},   //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character + " kept " + std::to_string(c.kept));
    const std::string before(kLimit - c.kept, 'x');
    ErrorBody body;
    body.append(before + c.character + " and more");
    const std::string want = c.whole ? before + c.character : before;
    EXPECT_EQ(body.text(), want + kMark);
  }
  // Bytes that were never UTF-8 are the service's own; only a cut character is dropped.
  ErrorBody raw;
  raw.append(std::string(kLimit - 1, 'x') + "\xFF\xFE");
  EXPECT_EQ(raw.text(), std::string(kLimit - 1, 'x') + "\xFF" + kMark);
}

}  // namespace
}  // namespace tamrok
