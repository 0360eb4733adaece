// Which requests reach the devhost's routes at all: the Host and Origin checks, alone and
// through PageRoutes, before the token is looked at.

#include "shell/devhost/request_origin.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/devhost/page_routes.h"

namespace tamrok::shell::devhost {
namespace {

using Values = std::vector<std::string_view>;

TEST(RequestOrigin, HostMustNameThisListener) {
  struct Case {
    Values hosts;
    bool allowed;
  } cases[] = {
      {{"127.0.0.1:4100"}, true},
      {{"localhost:4100"}, true},
      {{"LocalHost:4100"}, true},
      // refused: another port, no port, another name, nothing, or two answers to pick from
      {{"127.0.0.1:4101"}, false},
      {{"127.0.0.1:41000"}, false},
      {{"127.0.0.1"}, false},
      {{"localhost"}, false},
      {{"evil.example:4100"}, false},
      {{"127.0.0.1.evil.example:4100"}, false},
      {{"[::1]:4100"}, false},
      {{"0.0.0.0:4100"}, false},
      {{""}, false},
      {{}, false},
      {{"127.0.0.1:4100", "evil.example:4100"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hostAllowed(c.hosts, 4100), c.allowed) << (c.hosts.empty() ? "<none>" : c.hosts[0]);
  }
  EXPECT_FALSE(hostAllowed({"127.0.0.1:0"}, 0)) << "no port bound yet";
}

TEST(RequestOrigin, OriginWhenSentMustBeThisListener) {
  struct Case {
    Values origins;
    bool allowed;
  } cases[] = {
      {{}, true},  // a test client sends none
      {{"http://127.0.0.1:4100"}, true},
      {{"http://localhost:4100"}, true},
      // refused
      {{"https://127.0.0.1:4100"}, false},
      {{"http://127.0.0.1:4101"}, false},
      {{"http://127.0.0.1:4100/"}, false},
      {{"http://evil.example"}, false},
      {{"http://localhost:4100.evil.example"}, false},
      {{"null"}, false},
      {{""}, false},
      {{"http://127.0.0.1:4100", "http://evil.example"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(originAllowed(c.origins, 4100), c.allowed)
        << (c.origins.empty() ? "<none>" : c.origins[0]);
  }
}

TEST(RequestOrigin, RoutesRefuseBeforeTheTokenIsLookedAt) {
  const std::string token(32, 't');
  PageRoutes routes(token);
  const std::string page = "/?token=" + token;
  const std::string bridge = "/bridge?token=" + token;
  const std::string_view good = "127.0.0.1:4100";

  // nothing is served before the port is known
  EXPECT_EQ(routes.route({"/assets/x.js", true, false, {good}, {}}).answer.status, 403u);
  routes.setPort(4100);

  struct Case {
    RequestHead head;
    bool openBridge;
    unsigned status;  // when not opening the bridge
  } cases[] = {
      {{page, true, false, {good}, {}}, false, 200},
      {{page, true, false, {"localhost:4100"}, {"http://evil.example"}}, false, 200},
      {{bridge, true, true, {good}, {}}, true, 0},
      {{bridge, true, true, {"localhost:4100"}, {"http://localhost:4100"}}, true, 0},
      // a foreign Host gets nothing, not even the page's public files or a 404
      {{page, true, false, {"evil.example:4100"}, {}}, false, 403},
      {{"/no-such-file", true, false, {"evil.example:4100"}, {}}, false, 403},
      {{bridge, true, true, {"evil.example:4100"}, {}}, false, 403},
      {{page, false, false, {"evil.example:4100"}, {}}, false, 403},
      {{page, false, false, {good}, {}}, false, 405},
      // a bridge handshake from another site's page, even with the token
      {{bridge, true, true, {good}, {"http://evil.example"}}, false, 403},
      {{bridge, true, true, {good}, {"null"}}, false, 403},
  };
  for (const auto& c : cases) {
    Route got = routes.route(c.head);
    std::string label = std::string(c.head.target) +
                        " host=" + (c.head.hosts.empty() ? "" : std::string(c.head.hosts[0])) +
                        " origin=" + (c.head.origins.empty() ? "" : std::string(c.head.origins[0]));
    EXPECT_EQ(got.openBridge, c.openBridge) << label;
    if (!c.openBridge) {
      EXPECT_EQ(got.answer.status, c.status) << label;
    }
  }
}

TEST(RequestOrigin, PageStartsFromTheSavedTheme) {
  const std::string token(32, 't');
  std::string saved;
  PageRoutes routes(token, [&] { return saved; });
  routes.setPort(4100);
  const std::string page = "/?token=" + token;
  const auto serve = [&] {
    return routes.route({page, true, false, {"127.0.0.1:4100"}, {}}).answer.body;
  };
  struct Case {
    std::string saved;
    const char* wantChoice;  // nullptr: no theme script
    bool setsTheme;
  } cases[] = {
      {"dark", "dark", true},
      {"light", "light", true},
      {"system", "system", false},
      {"", nullptr, false},
      {"dark\";alert(1);\"", nullptr, false},  // anything else is left out
  };
  for (const Case& c : cases) {
    saved = c.saved;
    const std::string body = serve();
    const std::string choice =
        std::string("dataset.themeChoice=\"") + (c.wantChoice ? c.wantChoice : "") + "\"";
    EXPECT_EQ(body.find(choice) != std::string::npos, c.wantChoice != nullptr) << c.saved;
    EXPECT_EQ(body.find("dataset.theme=") != std::string::npos, c.setsTheme) << c.saved;
    EXPECT_EQ(body.find("alert"), std::string::npos) << c.saved;
  }
}

}  // namespace
}  // namespace tamrok::shell::devhost
