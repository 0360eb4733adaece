// Start-up when the token cannot be made: an error for the caller to report, never an abort and
// never a guessable token.

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "shell/devhost/access_token.h"
#include "shell/devhost/devhost_shell.h"

namespace tamrok::shell::devhost {
namespace {

Status failingSource(unsigned char*, std::size_t) {
  return Error("no secure random source: function not implemented");
}

TEST(AccessTokenFailure, RandomTokenReportsTheSource) {
  auto token = randomToken(failingSource);
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().text, "no secure random source: function not implemented");
}

TEST(AccessTokenFailure, OptionsFailWithTheReasonWhenNoTokenIsGiven) {
  ::unsetenv("TAMROK_DEVHOST_PORT");
  ::unsetenv("TAMROK_DEVHOST_TOKEN");
  try {
    optionsFromEnvironment(failingSource);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no secure random source: function not implemented");
  }
  // a token from the environment needs no random source
  const std::string given = "given-token-given-token-given-token";
  ::setenv("TAMROK_DEVHOST_TOKEN", given.c_str(), 1);
  EXPECT_EQ(optionsFromEnvironment(failingSource).token, given);
  ::unsetenv("TAMROK_DEVHOST_TOKEN");
  // and the kernel's source makes one otherwise
  EXPECT_EQ(optionsFromEnvironment().token.size(), 32u);
}

// A token from the environment as short as a guessable one stops the start; an empty one
// counts as none set. Length is in characters, not bytes.
TEST(AccessTokenLength, ShortTokensAreRefused) {
  struct Case {
    std::string token;
    bool accepted;
  } cases[] = {
      {"1", false},
      {std::string(31, 'a'), false},
      {std::string(32, 'a'), true},
      {std::string(64, 'Z'), true},
      // 16 two-byte characters: 32 bytes, 16 characters
      {[] {
         std::string s;
         for (int i = 0; i < 16; ++i) s += "\xc3\xa9";
         return s;
       }(),
       false},
      {std::string(30, 'a') + "\xc3\xa9\xc3\xa9", true},  // 32 characters, 34 bytes
  };
  ::unsetenv("TAMROK_DEVHOST_PORT");
  for (const auto& c : cases) {
    ::setenv("TAMROK_DEVHOST_TOKEN", c.token.c_str(), 1);
    if (c.accepted) {
      EXPECT_EQ(optionsFromEnvironment(failingSource).token, c.token) << c.token;
    } else {
      try {
        optionsFromEnvironment(failingSource);
        ADD_FAILURE() << "accepted " << c.token;
      } catch (const RefusedSetting& e) {
        EXPECT_STREQ(e.what(), "TAMROK_DEVHOST_TOKEN must be at least 32 characters");
      }
    }
  }
  ::setenv("TAMROK_DEVHOST_TOKEN", "", 1);
  EXPECT_EQ(optionsFromEnvironment().token.size(), 32u);
  ::unsetenv("TAMROK_DEVHOST_TOKEN");
}

}  // namespace
}  // namespace tamrok::shell::devhost
