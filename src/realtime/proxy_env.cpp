/*
 * Chooses the HTTP proxy for a realtime address from environment-style variables, or none when the
 * connection should go direct. The variable is picked by whether the address is secure, then
 * loopback and NO_PROXY exclusions are checked, and only then is the proxy text parsed into host,
 * port, display form and optional Basic credentials. Variables are read through a lookup function
 * that the caller supplies, and an empty value counts as unset throughout.
 */
#include "realtime/proxy_env.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "net/url_escape.h"

namespace tamrok::realtime {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// The upper-case name wins; the lower-case one is consulted only when the first is unset or empty.
std::string firstSet(const EnvLookup& env, const char* upper, const char* lowerName) {
  std::string v = env(upper);
  return v.empty() ? env(lowerName) : v;
}

bool isLoopback(const std::string& host) {
  if (lower(host) == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

// One NO_PROXY entry: "*", a host or domain (a leading "." or "*." matches subdomains only,
// a bare name matches itself and its subdomains), optionally with ":port".
bool entryMatches(std::string entry, const std::string& host, const std::string& port) {
  if (entry == "*") return true;
  std::string entryPort;
  // Only a single colon separates a port. A bare IPv6 entry such as "::1" has several and stays
  // whole; with a port it needs brackets, so "[::1]:8080" splits into "::1" and "8080". The entry
  // must not be empty, because front() is read here; the caller skips empty ones.
  if (entry.front() != '[' && entry.find(':') == entry.rfind(':')) {
    if (auto c = entry.find(':'); c != std::string::npos) {
      entryPort = entry.substr(c + 1);
      entry.resize(c);
    }
  } else if (entry.front() == '[') {
    auto close = entry.find(']');
    if (close == std::string::npos) return false;
    if (close + 1 < entry.size() && entry[close + 1] == ':') entryPort = entry.substr(close + 2);
    entry = entry.substr(1, close - 1);
  }
  if (!entryPort.empty() && entryPort != port) return false;
  // Dropping the star turns "*.example.com" into ".example.com", so both spellings share the
  // suffix test below. That test needs a longer host, so "example.com" itself does not match.
  if (entry.rfind("*.", 0) == 0) entry.erase(0, 1);
  if (entry.empty()) return false;
  if (entry.front() == '.') {
    return host.size() > entry.size() &&
           host.compare(host.size() - entry.size(), entry.size(), entry) == 0;
  }
  if (host == entry) return true;
  // The added dot keeps the match on a label boundary: "example.com" covers "api.example.com" but
  // not "notexample.com".
  std::string suffix = "." + entry;
  return host.size() > suffix.size() &&
         host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool excludedByNoProxy(const std::string& noProxy, const std::string& host,
                       const std::string& port) {
  // Host and entries are both lowered, since entryMatches compares bytes exactly.
  std::string h = lower(host);
  std::size_t start = 0;
  while (start <= noProxy.size()) {
    std::size_t end = noProxy.find(',', start);
    if (end == std::string::npos) end = noProxy.size();
    std::string entry = lower(trim(std::string_view(noProxy).substr(start, end - start)));
    // On the last entry end equals the size, so start moves one past it and ends the loop. Blank
    // entries, as in "a, ,b", are skipped.
    start = end + 1;
    if (!entry.empty() && entryMatches(entry, h, port)) return true;
  }
  return false;
}

std::string base64(std::string_view in) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Three bytes make 24 bits, written as four 6-bit indexes. The unsigned casts keep high bytes
  // from sign-extending into the neighbouring bits.
  for (; i + 2 < in.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(in[i]) << 16) |
                 (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    out += table[n >> 18];
    out += table[(n >> 12) & 63];
    out += table[(n >> 6) & 63];
    out += table[n & 63];
  }
  // One or two bytes are left over; missing ones count as zero bits and are marked by padding: "M"
  // gives "TQ==" and "Ma" gives "TWE=".
  if (i < in.size()) {
    unsigned n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += table[n >> 18];
    out += table[(n >> 12) & 63];
    out += i + 1 < in.size() ? table[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<ProxyEndpoint> parseProxy(std::string_view text) {
  std::string_view rest = text;
  std::string scheme = "http";
  if (auto sep = rest.find("://"); sep != std::string_view::npos) {
    scheme = lower(rest.substr(0, sep));
    rest.remove_prefix(sep + 3);
  }
  if (scheme != "http") return Error("proxy: unsupported proxy scheme " + scheme);
  if (auto slash = rest.find('/'); slash != std::string_view::npos) rest = rest.substr(0, slash);
  ProxyEndpoint p;
  // The last "@" ends the user info, so a raw "@" inside a password stays part of it.
  if (auto at = rest.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    // Splitting comes before decoding, so a "%3A" in the user name does not act as the separator.
    // Without a colon, substr takes the whole text as the user and the password is empty.
    auto colon = userinfo.find(':');
    std::string user = net::percentDecode(userinfo.substr(0, colon));
    std::string pass =
        colon == std::string_view::npos ? "" : net::percentDecode(userinfo.substr(colon + 1));
    p.authorization = "Basic " + base64(user + ":" + pass);
  }
  std::string_view host = rest, port;
  if (!rest.empty() && rest.front() == '[') {
    auto close = rest.find(']');
    if (close == std::string_view::npos) return Error("proxy: invalid proxy address");
    host = rest.substr(1, close - 1);
    if (close + 1 < rest.size() && rest[close + 1] == ':') port = rest.substr(close + 2);
  } else if (auto c = rest.rfind(':'); c != std::string_view::npos) {
    host = rest.substr(0, c);
    port = rest.substr(c + 1);
  }
  if (host.empty()) return Error("proxy: invalid proxy address");
  p.host = std::string(host);
  p.port = port.empty() ? "80" : std::string(port);
  bool v6 = p.host.find(':') != std::string::npos;
  // Brackets go back around an IPv6 host so its colons stay distinct from the port's, as in
  // "[::1]:3128". Credentials are left out of this form.
  p.display = (v6 ? "[" + p.host + "]" : p.host) + ":" + p.port;
  return p;
}

}  // namespace

EnvLookup processEnvironment() {
  return [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
}

Result<std::optional<ProxyEndpoint>> proxyFor(const WsAddress& address, const ProxyChoice& choice) {
  std::string proxy = address.secure ? firstSet(choice.env, "HTTPS_PROXY", "https_proxy")
                                     : firstSet(choice.env, "HTTP_PROXY", "http_proxy");
  if (proxy.empty()) return std::optional<ProxyEndpoint>();
  if (!choice.proxyLoopback && isLoopback(address.host)) return std::optional<ProxyEndpoint>();
  if (excludedByNoProxy(firstSet(choice.env, "NO_PROXY", "no_proxy"), address.host, address.port)) {
    return std::optional<ProxyEndpoint>();
  }
  // Parsing comes last, so a malformed proxy value is an error only for addresses that would use
  // the proxy; excluded ones still get the empty result.
  auto parsed = parseProxy(proxy);
  if (!parsed) return parsed.takeError();
  return std::optional<ProxyEndpoint>(std::move(*parsed));
}

}  // namespace tamrok::realtime
