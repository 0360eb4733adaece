#pragma once
// Parsing and resolving request addresses with libcurl's URL parser, so that the address the
// client checks (scheme, host) is exactly the one libcurl will connect to. It does not decide
// which schemes are allowed or where credentials may go; the client and redirect policy do.

#include <string>

#include "support/result.h"

namespace tamrok::net {

struct RequestUrl {
  std::string url;     // normalised by libcurl, as it will be requested
  std::string scheme;  // lower case
  std::string host;    // as written in the address; IPv6 literals keep their brackets
};

// Any scheme is accepted here: an unsupported one is a transport failure at send time, not a
// malformed address. Errors carry libcurl's URL error text in lower case.
Result<RequestUrl> parseRequestUrl(const std::string& url);

// True for an http or https address with a host: the only addresses the process hands to the
// system browser (never a file, a custom scheme or something that is not an address).
bool isWebAddress(const std::string& address);

// Resolves a Location value (absolute, scheme-relative, absolute-path or relative) against the
// address that answered with it.
Result<RequestUrl> resolveLocation(const RequestUrl& base, const std::string& location);

}  // namespace tamrok::net
