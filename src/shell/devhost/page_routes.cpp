#include "shell/devhost/page_routes.h"

#include <utility>

#include "net/url_escape.h"
#include "shell/devhost/access_token.h"
#include "shell/devhost/request_origin.h"
#include "shell/devhost/runtime_script.h"
#include "shell/embedded_page.h"

namespace tamrok::shell::devhost {
namespace {

HttpAnswer plain(unsigned status, std::string body) {
  HttpAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

}  // namespace

std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    auto eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    if (net::percentDecode(key, net::PlusSign::Space) == name) {
      return net::percentDecode(value, net::PlusSign::Space);
    }
  }
  return std::nullopt;
}

PageRoutes::PageRoutes(std::string token, ThemeSource theme)
    : token_(std::move(token)), theme_(std::move(theme)) {
  if (auto index = findEmbeddedFile("/index.html")) {
    page_ = injectIntoHead(index->data, runtimeScriptTag(token_));
  }
}

std::string PageRoutes::pageWithTheme() const {
  const std::string choice = theme_ ? theme_() : std::string();
  // Only the three words go into the script: the page then starts from the saved choice, and
  // a fixed one is on the root before the first paint.
  std::string script;
  if (choice == "light" || choice == "dark") {
    script = "<script>document.documentElement.dataset.themeChoice=\"" + choice +
             "\";document.documentElement.dataset.theme=\"" + choice + "\";</script>";
  } else if (choice == "system") {
    script = "<script>document.documentElement.dataset.themeChoice=\"system\";</script>";
  }
  return script.empty() ? *page_ : injectIntoHead(*page_, script);
}

bool PageRoutes::carriesToken(std::string_view query) const {
  auto given = queryValue(query, "token");
  return given && tokensEqual(*given, token_);
}

Route PageRoutes::route(const RequestHead& request) const {
  // Before anything else: a page on another site reaches 127.0.0.1 through a name of its own
  // (DNS rebinding) and so sends that name as Host; a page that knows the token but is not ours
  // sends its own Origin with the bridge handshake.
  const std::uint16_t port = port_.load();
  if (!hostAllowed(request.hosts, port)) return {false, plain(403, "forbidden\n")};
  if (!request.readOnly) return {false, plain(405, "method not allowed\n")};

  const std::string_view target = request.target;
  const bool wantsWebSocket = request.wantsWebSocket;
  auto question = target.find('?');
  std::string path = net::percentDecode(target.substr(0, question));
  std::string_view query =
      question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);

  if (path == "/bridge") {
    if (!carriesToken(query)) return {false, plain(403, "forbidden\n")};
    if (!wantsWebSocket) return {false, plain(426, "websocket upgrade required\n")};
    if (!originAllowed(request.origins, port)) return {false, plain(403, "forbidden\n")};
    return {true, {}};
  }
  if (wantsWebSocket) return {false, plain(404, "not found\n")};

  if (path == "/" || path == "/index.html") {
    if (!carriesToken(query)) return {false, plain(403, "forbidden\n")};
    if (!page_) return {false, plain(404, "not found\n")};
    HttpAnswer answer;
    answer.contentType = "text/html; charset=utf-8";
    answer.body = pageWithTheme();
    answer.noStore = true;
    return {false, std::move(answer)};
  }
  // The page's other files hold nothing secret and are asked for by the page without the
  // token (relative URLs do not keep the query).
  if (auto file = findEmbeddedFile(path)) {
    HttpAnswer answer;
    answer.contentType = std::string(file->contentType);
    answer.body = std::string(file->data);
    return {false, std::move(answer)};
  }
  return {false, plain(404, "not found\n")};
}

}  // namespace tamrok::shell::devhost
