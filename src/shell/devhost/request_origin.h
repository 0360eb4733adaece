#pragma once
// Which requests may reach the devhost at all, by the headers a browser sets itself: a Host
// that names this loopback listener (so a page on another site cannot reach it through a name
// that resolves to 127.0.0.1) and, for the bridge, an Origin that is the devhost's own page.
// Responsible for the header checks only, not for the token or the paths.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tamrok::shell::devhost {

// True when exactly one Host was sent and it is 127.0.0.1:PORT or localhost:PORT.
bool hostAllowed(const std::vector<std::string_view>& hosts, std::uint16_t port);

// True when no Origin was sent (a test client, not a browser), or exactly one that is
// http://127.0.0.1:PORT or http://localhost:PORT.
bool originAllowed(const std::vector<std::string_view>& origins, std::uint16_t port);

}  // namespace tamrok::shell::devhost
