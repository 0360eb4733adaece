#pragma once
// The rules for following a redirect: whether an answer is one to follow, what the next
// request's method and body become, and which headers may travel to the new host. It performs
// no I/O and does not resolve addresses (see request_url.h).

#include <string_view>

namespace tamrok::net {

enum class RedirectAction {
  Final,        // hand the answer to the caller as it is
  FollowAsGet,  // 301/302/303: next request is GET without a body (HEAD stays HEAD)
  FollowAsIs,   // 307/308: next request repeats the method and body
};

struct RedirectContext {
  bool bodyReplayable = true;  // false for a streamed body, which was consumed by the first send
  bool hasLocation = false;
};

RedirectAction redirectAction(int status, const RedirectContext& context);

// Credentials may go to the first request's host or one of its subdomains; nothing else, so a
// redirect cannot hand a bearer token to a third party. Hosts compare without regard to case;
// ports are not part of a host here.
bool credentialsMayFollow(std::string_view firstHost, std::string_view targetHost);

// Headers that carry credentials and are guarded by credentialsMayFollow.
bool isCredentialHeader(std::string_view name);

// Headers that describe a body and must go when a redirect drops the body.
bool isBodyHeader(std::string_view name);

}  // namespace tamrok::net
