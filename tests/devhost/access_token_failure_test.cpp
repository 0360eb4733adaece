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
  ::setenv("TAMROK_DEVHOST_TOKEN", "given-token", 1);
  EXPECT_EQ(optionsFromEnvironment(failingSource).token, "given-token");
  ::unsetenv("TAMROK_DEVHOST_TOKEN");
  // and the kernel's source makes one otherwise
  EXPECT_EQ(optionsFromEnvironment().token.size(), 32u);
}

}  // namespace
}  // namespace tamrok::shell::devhost
