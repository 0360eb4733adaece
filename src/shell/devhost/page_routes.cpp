#include "shell/devhost/page_routes.h"

#include <utility>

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

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]);
      int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plusIsSpace && c == '+') ? ' ' : c;
  }
  return out;
}

std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    auto eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    if (percentDecode(key, true) == name) return percentDecode(value, true);
  }
  return std::nullopt;
}

PageRoutes::PageRoutes(std::string token) : token_(std::move(token)) {
  if (auto index = findEmbeddedFile("/index.html")) {
    page_ = injectIntoHead(index->data, runtimeScriptTag(token_));
  }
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
  std::string path = percentDecode(target.substr(0, question), false);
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
    answer.body = *page_;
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
