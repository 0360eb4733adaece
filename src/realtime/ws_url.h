#pragma once
// The realtime endpoint's address: parsing a ws:// or wss:// URL, putting the access token
// into its query, and the form of the address that may appear in an error or a log line
// (never the query, which carries the token). Knows nothing of sockets.

#include <string>
#include <string_view>

#include "support/result.h"

namespace tamrok::realtime {

struct WsAddress {
  bool secure = false;       // wss
  std::string host;          // name or address, without brackets
  std::string port;          // explicit, or 80 / 443
  std::string hostHeader;    // as written in the URL: host[:port], IPv6 in brackets
  std::string path;          // escaped path as written, "/" when empty
  std::string rawQuery;      // without "?"
  std::string withoutQuery;  // scheme://host[:port]/path, safe to show

  // path?query, the target of the upgrade request.
  std::string target() const;
};

// Fails with a short reason (without the URL) on a malformed URL; "ws dial" failures such as
// a scheme other than ws or wss are left to the caller.
Result<WsAddress> parseWsURL(std::string_view url);

// The query with "token" set to `token`: other parameters kept (several values of a key in
// their order), keys in ascending byte order, every key and value query-escaped. Pairs that
// cannot be read (a bad escape, a ';') are left out, as a lenient query parser does.
std::string mergeToken(std::string_view rawQuery, std::string_view token);

// Query escaping: unreserved characters stay, a space becomes '+', the rest %XX.
std::string queryEscape(std::string_view text);

}  // namespace tamrok::realtime
