#pragma once
// Which answer an HTTP request to the devhost gets: the page (with the runtime put in), one of
// the page's files, the bridge upgrade, or a refusal. Responsible for paths and the token,
// Host and Origin checks; the sockets, HTTP parsing and WebSocket handshake belong to the server.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What a request says about itself, as sent. The views point into the server's request.
struct RequestHead {
  std::string_view target;                // "/path?query"
  bool readOnly = true;                   // GET or HEAD
  bool wantsWebSocket = false;            // an upgrade request
  std::vector<std::string_view> hosts;    // every Host header
  std::vector<std::string_view> origins;  // every Origin header
};

class PageRoutes {
 public:
  // The saved theme choice ("system", "light" or "dark"), asked each time the page is served.
  using ThemeSource = std::function<std::string()>;

  explicit PageRoutes(std::string token, ThemeSource theme = {});

  // The port the listener is bound to, which a request's Host and Origin must name. Until it
  // is set every request is refused.
  void setPort(std::uint16_t port) { port_.store(port); }

  Route route(const RequestHead& request) const;

 private:
  bool carriesToken(std::string_view query) const;

  // index.html with the saved theme set on its root before anything paints.
  std::string pageWithTheme() const;

  std::string token_;
  ThemeSource theme_;
  std::optional<std::string> page_;  // index.html with the runtime, built once
  std::atomic<std::uint16_t> port_{0};
};

// The first value of `name` in a query string, percent-decoded ('+' is a space).
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

}  // namespace tamrok::shell::devhost
