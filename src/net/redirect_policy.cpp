/*
 * Answers the questions a redirect loop asks at each hop, keeping no state: redirectAction picks
 * the next step from the status, and the header tests, together with the host comparison, tell
 * which headers to leave out.
 */
#include "net/redirect_policy.h"

#include <array>

#include "net/ascii.h"

namespace tamrok::net {

RedirectAction redirectAction(int status, const RedirectContext& context) {
  // A 3xx without Location has been seen from real servers; it can only be handed back.
  if (!context.hasLocation) return RedirectAction::Final;
  switch (status) {
    case 301:
    case 302:
    case 303:
      return RedirectAction::FollowAsGet;
    case 307:
    case 308:
      return context.bodyReplayable ? RedirectAction::FollowAsIs : RedirectAction::Final;
    // Other statuses, such as 304, are final even with a Location.
    default:
      return RedirectAction::Final;
  }
}

bool credentialsMayFollow(std::string_view firstHost, std::string_view targetHost) {
  if (equalsIgnoreCase(firstHost, targetHost)) return true;
  // Keeps the subtraction below from wrapping and requires at least one character before the dot.
  if (targetHost.size() <= firstHost.size() + 1) return false;
  // For "example.com" and "api.example.com" this is 15 - 11 - 1 = 3, the dot. "badexample.com" has
  // a "d" at position 2 and is refused.
  const std::size_t dot = targetHost.size() - firstHost.size() - 1;
  return targetHost[dot] == '.' && equalsIgnoreCase(targetHost.substr(dot + 1), firstHost);
}

bool isCredentialHeader(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kNames = {"Authorization", "Cookie", "Cookie2",
                                                             "WWW-Authenticate"};
  for (std::string_view known : kNames) {
    if (equalsIgnoreCase(name, known)) return true;
  }
  return false;
}

bool isBodyHeader(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kNames = {
      "Content-Type", "Content-Length", "Content-Encoding", "Transfer-Encoding"};
  for (std::string_view known : kNames) {
    if (equalsIgnoreCase(name, known)) return true;
  }
  return false;
}

}  // namespace tamrok::net
