#pragma once
// Which answer an HTTP request to the devhost gets: the page (with the runtime put in), one of
// the page's files, the bridge upgrade, or a refusal. Responsible for paths and the token check;
// the sockets, HTTP parsing and WebSocket handshake belong to the server.

#include <optional>
#include <string>
#include <string_view>

namespace tamrok::shell::devhost {

struct HttpAnswer {
  unsigned status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  bool noStore = false;  // the page carries the token: keep it out of caches
};

struct Route {
  bool openBridge = false;  // true: accept the WebSocket; `answer` is unused
  HttpAnswer answer;
};

class PageRoutes {
 public:
  explicit PageRoutes(std::string token);

  // `target` is the request target as sent ("/path?query"); `wantsWebSocket` is true for an
  // upgrade request. Only GET/HEAD reach here.
  Route route(std::string_view target, bool wantsWebSocket) const;

 private:
  bool carriesToken(std::string_view query) const;

  std::string token_;
  std::optional<std::string> page_;  // index.html with the runtime, built once
};

// The first value of `name` in a query string, percent-decoded ('+' is a space).
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

}  // namespace tamrok::shell::devhost
