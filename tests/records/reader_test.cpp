/*
 * Checks how JSON text is read and how object members are then looked up by name. Most tests walk
 * a table of cases: a text goes through readFirstValue or readDocument, and the result is compared
 * after being written back with dump(), which also exposes member order. The two readers differ in
 * what may follow the value: the first ignores it, the second accepts only white space. Failure
 * cases examine the error text as well, since it is meant to be shown. The lookup tests build on
 * readFirstValue and pin how findField and matchKey treat letter case and repeated names.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "json/writer.h"

namespace tamrok::json {
namespace {

TEST(JsonReader, FirstValueIgnoresWhatFollows) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;  // the value, written back compactly
  };
  const Case cases[] = {
      {"object with trailing text", R"({"a":1} trailing garbage)", R"({"a":1})"},
      {"two values in a row", R"({"a":1}{"b":2})", R"({"a":1})"},
      {"array followed by a stray bracket", "[1,2]]", "[1,2]"},
      {"leading white space", " \r\n\t\"x\"", "\"x\""},
      {"number ends at a letter", "123abc", "123"},
      {"literal ends at a letter", "truex", "true"},
      {"null", "null", "null"},
      {"unicode escapes decoded", R"("\u00e9\ud83d\ude00")", "\"\u00e9\U0001F600\""},
      {"nesting well within the limit", std::string(100, '[') + std::string(100, ']'),
       std::string(100, '[') + std::string(100, ']')},
  };
  for (const auto& c : cases) {
    auto v = readFirstValue(c.text);
    ASSERT_TRUE(v.ok()) << c.name << ": " << v.error().text;
    EXPECT_EQ(v->dump(), c.want) << c.name;
  }
}

TEST(JsonReader, FirstValueFailures) {
  struct Case {
    const char* name;
    std::string text;
    const char* want;  // exact text, or empty: any reader text
  };
  // Text without any value must give exactly "EOF", while a value that is cut off must not. The
  // 10001 open brackets are cut off too, but the depth error has to come first.
  const Case cases[] = {
      {"empty body", "", "EOF"},
      {"white space only", " \n\t\r ", "EOF"},
      {"missing member value", R"({"a":})", ""},
      {"cut-off object", R"({"a":1)", ""},
      {"cut-off string", "\"abc", ""},
      {"bare word", "hello", ""},
      {"single quotes", "{'a':1}", ""},
      {"trailing comma", "[1,2,]", ""},
      {"invalid UTF-8 in a string", "\"a\xff\"", ""},
      {"invalid UTF-8 after a long string", "\"" + std::string(10000, 'a') + "\xc3\"", ""},
      {"raw line feed inside a string", "\"a\nb\"", ""},
      {"number too large for a double", "1e400", ""},
      {"nesting past the limit", std::string(10001, '['), "exceeded max depth"},
  };
  for (const auto& c : cases) {
    auto v = readFirstValue(c.text);
    // The message is built only when the assertion fails, so dump() is not called on a result that
    // holds an error.
    ASSERT_FALSE(v.ok()) << c.name << " decoded as " << v->dump();
    const std::string& text = v.error().text;
    // An empty `want` skips this exact comparison and leads to the general checks on wording
    // below.
    if (*c.want) {
      EXPECT_EQ(text, c.want) << c.name;
      continue;
    }
    // One line of the reader's own words, without the library's bracketed exception tag.
    EXPECT_FALSE(text.empty()) << c.name;
    EXPECT_NE(text, "EOF") << c.name;
    EXPECT_EQ(text.find('\n'), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(text.find("[json.exception"), std::string::npos) << c.name << ": " << text;
    // The cast is needed because islower is undefined for negative char values. An empty text
    // fails here too, since text[0] is then the terminating null character.
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(text[0]))) << c.name << ": " << text;
    // The text reaches the page through the writer, so it must be short, valid UTF-8 even
    // when the input it quotes is not.
    EXPECT_LE(text.size(), 300u) << c.name;
    EXPECT_TRUE(writeCompact(Value(text)).ok()) << c.name << ": " << text;
  }
}

TEST(JsonReader, DocumentMustBeOneValue) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
  };
  // "{} x" and "1 2" begin with a complete value, so they fail only because of what follows it.
  const Case cases[] = {
      {"object", R"({"download_dir":"C:\\x"})", true},
      {"trailing white space", "{} \n\t", true},
      {"empty object", "{}", true},
      {"trailing text", "{} x", false},
      {"two values", "1 2", false},
      {"empty text", "", false},
      {"not JSON", "download_dir=x", false},
  };
  for (const auto& c : cases) {
    auto v = readDocument(c.text);
    EXPECT_EQ(v.ok(), c.ok) << c.name;
    if (!v) {
      EXPECT_EQ(v.error().text.find("[json.exception"), std::string::npos) << v.error().text;
    }
  }
}

// The second "id" replaces the first and moves behind "x", so both the value and the place come
// from the last occurrence.
TEST(JsonReader, RepeatedKeyTakesLastValueAndPosition) {
  auto v = readFirstValue(R"({"id":"a","x":1,"id":"b"})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->dump(), R"({"x":1,"id":"b"})");
}

TEST(JsonFieldLookup, LaterMatchingKeyWins) {
  struct Case {
    const char* name;
    const char* object;
    const char* field;
    const char* want;  // the found value written back, or nullptr for none
  };
  // The two cases mixing "id" with a variant, in either order, show that position decides and an
  // exact spelling gets no preference. Folding covers ASCII letters only, so É does not match é.
  const Case cases[] = {
      {"exact", R"({"id":"a"})", "id", R"("a")"},
      {"other case", R"({"ID":"a"})", "id", R"("a")"},
      {"mixed case", R"({"Avatar_URL":"a"})", "avatar_url", R"("a")"},
      {"exact after a case variant", R"({"Id":"a","id":"b"})", "id", R"("b")"},
      {"case variant after exact", R"({"id":"b","ID":"a"})", "id", R"("a")"},
      {"repeated exact key after a variant", R"({"id":"a","ID":"b","id":"c"})", "id", R"("c")"},
      {"null is still a match", R"({"id":"a","ID":null})", "id", "null"},
      {"prefix is no match", R"({"idx":"a","i":"b"})", "id", nullptr},
      {"underscore matters", R"({"avatarurl":"a"})", "avatar_url", nullptr},
      {"non-ASCII letters are not folded", "{\"\u00c9\":1}", "\u00e9", nullptr},
      {"not an object", R"(["id"])", "id", nullptr},
  };
  for (const auto& c : cases) {
    auto v = readFirstValue(c.object);
    ASSERT_TRUE(v.ok()) << c.name;
    const Value* found = findField(*v, c.field);
    // A null pointer means no member matched; the text "null" means a member was found and holds
    // JSON null.
    if (c.want == nullptr) {
      EXPECT_EQ(found, nullptr) << c.name;
    } else {
      ASSERT_NE(found, nullptr) << c.name;
      EXPECT_EQ(found->dump(), c.want) << c.name;
    }
  }
}

// Folded means equal except for letter case. A hyphen is not an underscore, and a missing last
// letter is no match; two empty names count as exact.
TEST(JsonFieldLookup, MatchKinds) {
  EXPECT_EQ(matchKey("user_id", "user_id"), KeyMatch::Exact);
  EXPECT_EQ(matchKey("USER_ID", "user_id"), KeyMatch::Folded);
  EXPECT_EQ(matchKey("user-id", "user_id"), KeyMatch::None);
  EXPECT_EQ(matchKey("user_i", "user_id"), KeyMatch::None);
  EXPECT_EQ(matchKey("", ""), KeyMatch::Exact);
}

}  // namespace
}  // namespace tamrok::json
