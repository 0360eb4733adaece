/*
 * Works out the API and realtime addresses from environment variables, the text of tamrok.env and
 * built-in defaults, and checks the outcome row by row. Each row becomes an EndpointSources with
 * two callbacks, one looking names up in the row's map and one handing out its file text, so the
 * machine's own environment plays no part. resolveEndpoints then runs once, and both addresses are
 * compared along with whether the file was asked for. In these rows the file is consulted only
 * when the environment gives no non-empty address. A second test ties the two defaults to one
 * host.
 */
#include "app/service/endpoints.h"

#include <gtest/gtest.h>

#include <map>

namespace tamrok {
namespace {

// One set of sources and the addresses they must give. wantFileRead says whether the file was
// asked for, not whether it existed: with nothing set it is true although there is no file.
struct Case {
  const char* name;
  std::map<std::string, std::string> env;
  std::optional<std::string> tamrokEnv;  // nullopt: no file
  std::string wantApi;
  std::string wantWs;
  bool wantFileRead;
};

TEST(EndpointResolution, Table) {
  const std::string defApi = kDefaultApiURL;
  const std::string defWs = kDefaultWsURL;
  const Case cases[] = {
      {"nothing set uses the defaults", {}, std::nullopt, defApi, defWs, true},
      {"only WS_URL",
       {{"WS_URL", "wss://host/ws"}},
       std::nullopt,
       "https://host",
       "wss://host/ws",
       false},
      {"only NEXT_PUBLIC_WS_URL",
       {{"NEXT_PUBLIC_WS_URL", "ws://localhost:8080/ws"}},
       std::nullopt,
       "http://localhost:8080",
       "ws://localhost:8080/ws",
       false},
      {"realtime address with trailing slash",
       {{"WS_URL", "wss://host/ws/"}},
       std::nullopt,
       "https://host/ws",
       "wss://host/ws/",
       false},
      {"replacement applies anywhere in the text",
       {{"WS_URL", "xwss://h/ws"}},
       std::nullopt,
       "xhttps://h",
       "xwss://h/ws",
       false},
      {"all trailing slashes removed",
       {{"API_URL", "https://host/base///"}},
       std::nullopt,
       "https://host/base",
       defWs,
       false},
      {"an address of only slashes is left empty, not defaulted",
       {{"API_URL", "//"}},
       std::nullopt,
       "",
       defWs,
       false},
      {"API_URL when NEXT_PUBLIC_API_URL empty",
       {{"NEXT_PUBLIC_API_URL", ""}, {"API_URL", "http://b"}},
       std::nullopt,
       "http://b",
       defWs,
       false},
      {"NEXT_PUBLIC_API_URL wins",
       {{"NEXT_PUBLIC_API_URL", "http://a"}, {"API_URL", "http://b"}},
       std::nullopt,
       "http://a",
       defWs,
       false},
      {"NEXT_PUBLIC_WS_URL wins over WS_URL",
       {{"API_URL", "http://a"}, {"NEXT_PUBLIC_WS_URL", "ws://x/ws"}, {"WS_URL", "ws://y/ws"}},
       std::nullopt,
       "http://a",
       "ws://x/ws",
       false},
      {"realtime address is not trimmed",
       {{"API_URL", "http://a"}, {"WS_URL", "ws://x/ws//"}},
       std::nullopt,
       "http://a",
       "ws://x/ws//",
       false},
      {"tamrok.env with CR LF",
       {},
       "NEXT_PUBLIC_API_URL=http://file:1/\r\nNEXT_PUBLIC_WS_URL=ws://file:1/ws\r\n",
       "http://file:1",
       "ws://file:1/ws",
       true},
      {"tamrok.env with only the realtime address gives the API default",
       {},
       "NEXT_PUBLIC_WS_URL=ws://file/ws\n",
       defApi,
       "ws://file/ws",
       true},
      {"tamrok.env ignored when the environment gives a realtime address",
       {{"WS_URL", "ws://env/ws"}},
       "NEXT_PUBLIC_API_URL=http://file\n",
       "http://env",
       "ws://env/ws",
       false},
      {"tamrok.env gives both addresses",
       {{"API_URL", ""}},
       "NEXT_PUBLIC_API_URL=http://f\nNEXT_PUBLIC_WS_URL=ws://f/ws",
       "http://f",
       "ws://f/ws",
       true},
      {"later line wins and an empty value counts",
       {},
       "NEXT_PUBLIC_API_URL=http://first\nNEXT_PUBLIC_API_URL=\n",
       defApi,
       defWs,
       true},
      {"lines not at their first byte, exported, spaced or commented are ignored",
       {},
       " NEXT_PUBLIC_API_URL=http://a\nexport NEXT_PUBLIC_API_URL=http://b\nNEXT_PUBLIC_API_URL = "
       "http://c\n#NEXT_PUBLIC_API_URL=http://d\nnext_public_api_url=http://e\n",
       defApi,
       defWs,
       true},
      {"quotes are kept, unicode spaces trimmed",
       {},
       "NEXT_PUBLIC_API_URL=\xc2\xa0\t\"http://q\" \xe3\x80\x80\n",
       "\"http://q\"",
       defWs,
       true},
  };
  for (const auto& c : cases) {
    bool fileRead = false;
    // A name that is not in the map reads as an empty string, so the resolver cannot tell an unset
    // variable from an empty one.
    EndpointSources sources{[&](const std::string& name) {
                              auto it = c.env.find(name);
                              return it == c.env.end() ? std::string() : it->second;
                            },
                            [&] {
                              // Set before the answer is known, so that asking for a file that
                              // does not exist counts too.
                              fileRead = true;
                              return c.tamrokEnv;
                            }};
    Endpoints got = resolveEndpoints(sources);
    EXPECT_EQ(got.apiBaseURL, c.wantApi) << c.name;
    EXPECT_EQ(got.wsURL, c.wantWs) << c.name;
    EXPECT_EQ(fileRead, c.wantFileRead) << c.name;
  }
}

TEST(EndpointResolution, DefaultsAreOneServiceHost) {
  std::string api = kDefaultApiURL;
  std::string ws = kDefaultWsURL;
  ASSERT_EQ(api.rfind("https://", 0), 0u);
  EXPECT_EQ(ws, "wss://" + api.substr(8) + "/ws");
}

}  // namespace
}  // namespace tamrok
