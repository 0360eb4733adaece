#include "net/redirect_policy.h"

#include <gtest/gtest.h>

namespace tamrok::net {
namespace {

TEST(RedirectPolicy, CredentialsFollowOnlyWithinTheFirstHostsDomain) {
  struct Case {
    std::string_view first;
    std::string_view target;
    bool allowed;
  } cases[] = {
      {"api.example.com", "api.example.com", true},
      {"api.example.com", "API.Example.COM", true},
      {"example.com", "files.example.com", true},
      {"example.com", "a.b.example.com", true},
      // a parent domain is not the first host
      {"api.example.com", "example.com", false},
      // a mere suffix without the dot is another registrant's name
      {"example.com", "badexample.com", false},
      {"example.com", "example.com.evil.net", false},
      {"example.com", "com", false},
      {"127.0.0.1", "localhost", false},
      {"[::1]", "[::1]", true},
      {"example.com", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(credentialsMayFollow(c.first, c.target), c.allowed) << c.first << " -> " << c.target;
  }
}

TEST(RedirectPolicy, ActionByStatusAndBody) {
  struct Case {
    int status;
    bool replayable;
    bool hasLocation;
    RedirectAction want;
  } cases[] = {
      {301, true, true, RedirectAction::FollowAsGet},
      {302, false, true, RedirectAction::FollowAsGet},
      {303, false, true, RedirectAction::FollowAsGet},
      {307, true, true, RedirectAction::FollowAsIs},
      {308, true, true, RedirectAction::FollowAsIs},
      // a streamed body is gone after the first send, so 307/308 cannot be repeated
      {307, false, true, RedirectAction::Final},
      {308, false, true, RedirectAction::Final},
      // without Location there is nowhere to go
      {301, true, false, RedirectAction::Final},
      {307, true, false, RedirectAction::Final},
      // statuses that are not redirects to follow, Location or not
      {300, true, true, RedirectAction::Final},
      {304, true, true, RedirectAction::Final},
      {305, true, true, RedirectAction::Final},
      {200, true, true, RedirectAction::Final},
      {201, true, true, RedirectAction::Final},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redirectAction(c.status, {c.replayable, c.hasLocation}), c.want)
        << c.status << " replayable=" << c.replayable << " location=" << c.hasLocation;
  }
}

}  // namespace
}  // namespace tamrok::net
