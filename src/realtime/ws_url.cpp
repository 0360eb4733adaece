/*
 * Splits the endpoint's URL into its parts and rewrites its query to carry the token. parseWsURL
 * cuts the text from the outside in: fragment, query, scheme, path, user information, and last the
 * host and port, so each step relies on the cuts before it. The query stays raw there; mergeToken
 * decodes and rebuilds it. target() joins path and rawQuery as they stand, so a merged query has
 * to be stored in rawQuery first.
 */
#include "realtime/ws_url.h"

#include <cctype>
#include <map>
#include <optional>
#include <vector>

#include "net/url_escape.h"

namespace tamrok::realtime {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values, which bytes from 0x80 up have where char is
  // signed, hence the cast to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isPortText(std::string_view p) {
  // The length limit keeps std::stoi from overflowing: five digits give at most 99999. 65535
  // passes, 65536 does not.
  if (p.empty() || p.size() > 5) return false;
  for (char c : p) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return std::stoi(std::string(p)) <= 65535;
}

// Judges bytes, not characters: those from 0x80 up pass, so UTF-8 names get through, and % passes
// without being decoded. A colon does not pass.
bool validHostChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || u >= 0x80;
}

}  // namespace

std::string WsAddress::target() const { return rawQuery.empty() ? path : path + "?" + rawQuery; }

std::string queryEscape(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High half first: '/' is 0x2F, so entries 2 and 15 give %2F.
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

// With the token t/1, b=2&a=1&token=old&b=1 becomes a=1&b=2&b=1&token=t%2F1. A key without an
// equals sign gains one: x becomes x=.
std::string mergeToken(std::string_view rawQuery, std::string_view token) {
  std::map<std::string, std::vector<std::string>> params;  // sorted by byte order
  std::size_t start = 0;
  // The last piece ends at size(), which sets start to size() + 1 and stops the loop. An empty
  // query yields one empty piece, which is skipped.
  while (start <= rawQuery.size()) {
    std::size_t end = rawQuery.find('&', start);
    if (end == std::string_view::npos) end = rawQuery.size();
    std::string_view pair = rawQuery.substr(start, end - start);
    start = end + 1;
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    std::size_t eq = pair.find('=');
    auto key = net::percentDecodeStrict(pair.substr(0, eq), net::PlusSign::Space);
    auto value = net::percentDecodeStrict(eq == std::string_view::npos ? "" : pair.substr(eq + 1),
                                          net::PlusSign::Space);
    if (!key || !value) continue;
    params[*key].push_back(*value);
  }
  // Assigning instead of appending drops every token value the query already had, so exactly one
  // goes out.
  params["token"] = {std::string(token)};
  std::string out;
  for (const auto& [key, values] : params) {
    for (const auto& value : values) {
      if (!out.empty()) out += '&';
      out += queryEscape(key);
      out += '=';
      out += queryEscape(value);
    }
  }
  return out;
}

Result<WsAddress> parseWsURL(std::string_view url) {
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return Error("invalid control character in url");
    }
  }
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return Error("missing protocol scheme");
  for (std::size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return Error("first path segment in url cannot contain colon");
  }
  WsAddress a;
  std::string scheme = lower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    a.rawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (scheme != "ws" && scheme != "wss") return Error("malformed ws or wss url");
  a.secure = scheme == "wss";
  if (rest.substr(0, 2) != "//") return Error("malformed ws or wss url");
  rest.remove_prefix(2);
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  a.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  // User information is never sent: credentials travel only in the query's token.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    // The last @ counts: user:p@ss@host leaves host.
    authority = authority.substr(at + 1);
  }
  std::string_view hostPart = authority, portPart;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return Error("missing ']' in host");
    // [::1]:8080 gives the host ::1 and the port 8080, while hostHeader keeps the brackets.
    hostPart = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Error("invalid port after host");
      portPart = after.substr(1);
    }
    for (char c : hostPart) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.' && c != '%') {
        return Error("invalid IPv6 host");
      }
    }
  } else if (auto pc = authority.rfind(':'); pc != std::string_view::npos) {
    // An unbracketed IPv6 address fails later: ::1 splits at its last colon into host ":" and port
    // 1, and validHostChar refuses the colon.
    hostPart = authority.substr(0, pc);
    portPart = authority.substr(pc + 1);
    if (portPart.empty()) portPart = std::string_view();
  }
  if (authority.find(':') != std::string_view::npos && !portPart.empty() && !isPortText(portPart)) {
    return Error("invalid port after host");
  }
  if (authority.empty()) return Error("malformed ws or wss url");
  if (authority.front() != '[') {
    for (char c : hostPart) {
      if (!validHostChar(c)) return Error("invalid character in host name");
    }
  }
  // Catches :80 and [], where the authority has text but no host.
  if (hostPart.empty()) return Error("malformed ws or wss url");
  a.host = std::string(hostPart);
  a.port = portPart.empty() ? (a.secure ? "443" : "80") : std::string(portPart);
  a.hostHeader = std::string(authority);
  if (!a.hostHeader.empty() && a.hostHeader.back() == ':') a.hostHeader.pop_back();
  a.withoutQuery = scheme + "://" + a.hostHeader + a.path;
  return a;
}

}  // namespace tamrok::realtime
