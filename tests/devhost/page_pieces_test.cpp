// The small helpers behind the page routes: token comparison, query values, the injection of
// the runtime into the page.
#include <gtest/gtest.h>

#include <set>

#include "shell/devhost/access_token.h"
#include "shell/devhost/page_routes.h"
#include "shell/devhost/runtime_script.h"

namespace tamrok::shell::devhost {
namespace {

// Length counts as well as content. The last case has three characters, the third a null, and a
// comparison that stopped there would take it for "ab".
TEST(AccessToken, Equality) {
  struct Case {
    std::string given, expected;
    bool equal;
  };
  const Case cases[] = {
      {"abc", "abc", true},
      {"abd", "abc", false},
      {"ab", "abc", false},
      {"abcd", "abc", false},
      {"", "abc", false},
      {"ABC", "abc", false},
      {"", "", false},  // an empty secret lets nobody in
      {std::string("ab\0", 3), "ab", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tokensEqual(c.given, c.expected), c.equal) << c.given;
}

TEST(AccessToken, RandomTokensAreHexAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto made = randomToken();
    ASSERT_TRUE(made);
    const std::string& token = *made;
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    seen.insert(token);
  }
  // The set drops repeats, so 100 entries mean that no token came up twice.
  EXPECT_EQ(seen.size(), 100u);
}

// The first match wins, and names are decoded like values, so "tok%65n" is "token". A broken
// escape such as "%zz" or a cut-off "%4" stays as it is. A name without a value gives "", which
// differs from nullopt for an absent name.
TEST(PageRoutes, QueryValue) {
  struct Case {
    std::string query, name;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"token=abc", "token", "abc"},
      {"a=1&token=abc&token=def", "token", "abc"},
      {"token=a%2Fb%3d", "token", "a/b="},
      {"token=a+b", "token", "a b"},
      {"token=%zz%4", "token", "%zz%4"},
      {"tok%65n=x", "token", "x"},
      {"token", "token", ""},
      {"token=", "token", ""},
      {"tokens=x", "token", std::nullopt},
      {"", "token", std::nullopt},
      {"&&", "token", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(queryValue(c.query, c.name), c.value) << c.query;
}

// The script goes directly after the opening head tag, ahead of whatever else the head loads.
// Without a head it goes after the html tag, then after the doctype, then to the very front. Tags
// match in either case, and "<header>" must not pass for "<head>".
TEST(RuntimeScript, InjectedFirstInsideHead) {
  struct Case {
    std::string html, expected;
  };
  const Case cases[] = {
      {"<!doctype html><html><head><title>t</title></head></html>",
       "<!doctype html><html><head>X<title>t</title></head></html>"},
      {"<HTML><HEAD lang=\"en\"><meta></HEAD>", "<HTML><HEAD lang=\"en\">X<meta></HEAD>"},
      {"<html><body><header>h</header></body></html>",
       "<html>X<body><header>h</header></body></html>"},
      {"<!DOCTYPE html><body></body>", "<!DOCTYPE html>X<body></body>"},
      {"<p>bare</p>", "X<p>bare</p>"},
      {"", "X"},
  };
  for (const auto& c : cases) EXPECT_EQ(injectIntoHead(c.html, "X"), c.expected) << c.html;
}

TEST(RuntimeScript, TokenCannotEndTheScript) {
  auto tag = runtimeScriptTag("</script><script>alert(1)//\"");
  // Exactly one closing tag: the element's own.
  EXPECT_EQ(tag.find("</script>"), tag.size() - 9);
  EXPECT_NE(tag.find(R"(var token = "\u003c/script\u003e\u003cscript\u003ealert(1)//\"";)"),
            std::string::npos);
}

}  // namespace
}  // namespace tamrok::shell::devhost
