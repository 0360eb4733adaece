/*
 * Matches Host and Origin values as whole strings against the two loopback names plus port, so for
 * port 8080 neither "localhost:80801" nor "localhost:8080/" passes.
 */
#include "shell/devhost/request_origin.h"

#include <string>

namespace tamrok::shell::devhost {
namespace {

// Host names are case-insensitive; nothing else in these headers varies.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool namesThisListener(std::string_view authority, std::uint16_t port) {
  // The port is part of the comparison, so a bare "localhost" is refused whatever the port.
  const std::string suffix = ":" + std::to_string(port);
  return equalsIgnoringCase(authority, "127.0.0.1" + suffix) ||
         equalsIgnoringCase(authority, "localhost" + suffix);
}

}  // namespace

bool hostAllowed(const std::vector<std::string_view>& hosts, std::uint16_t port) {
  return hosts.size() == 1 && port != 0 && namesThisListener(hosts.front(), port);
}

bool originAllowed(const std::vector<std::string_view>& origins, std::uint16_t port) {
  if (origins.empty()) return true;
  if (origins.size() != 1 || port == 0) return false;
  std::string_view origin = origins.front();
  constexpr std::string_view kScheme = "http://";
  // substr shortens to what is there, so an Origin of "null" fails on length here; past this check
  // the origin has at least seven characters, which keeps the next substr from throwing.
  if (!equalsIgnoringCase(origin.substr(0, kScheme.size()), kScheme)) return false;
  return namesThisListener(origin.substr(kScheme.size()), port);
}

}  // namespace tamrok::shell::devhost
