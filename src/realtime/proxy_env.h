#pragma once
// Which HTTP proxy, if any, the environment names for a realtime address: HTTP_PROXY for ws,
// HTTPS_PROXY for wss (upper case first, then lower case), minus the hosts NO_PROXY lists.
// Local addresses (localhost, loopback IPs) never go through a proxy. Only plain http proxies
// are spoken (through an HTTP CONNECT tunnel); this file only chooses, it opens nothing.

#include <functional>
#include <optional>
#include <string>

#include "realtime/ws_url.h"
#include "support/result.h"

namespace tamrok::realtime {

struct ProxyEndpoint {
  std::string host;
  std::string port;
  std::string authorization;  // "Basic ..." when the proxy URL carries user information
  std::string display;        // host:port, for error texts (never the user information)
};

// Reads one environment variable; empty when unset.
using EnvLookup = std::function<std::string(const char* name)>;
EnvLookup processEnvironment();

struct ProxyChoice {
  EnvLookup env = processEnvironment();
  // Tests run their proxy and their server on 127.0.0.1; the product never proxies loopback.
  bool proxyLoopback = false;
};

// nullopt: connect directly. An error for a proxy setting that cannot be used.
Result<std::optional<ProxyEndpoint>> proxyFor(const WsAddress& address, const ProxyChoice& choice);

}  // namespace tamrok::realtime
