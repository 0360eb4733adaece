#pragma once
// Serves the page laid into the executable to the web view under the app's own URI scheme,
// tamrok://app/, from memory, with the Content-Security-Policy that keeps the page to its own
// scripts and styles. Not responsible for which addresses the view may navigate to
// (web_view_policy.h).

#include <webkit2/webkit2.h>

#include <string_view>

namespace tamrok::shell::gtk {

inline constexpr std::string_view kScheme = "tamrok";
inline constexpr std::string_view kPageHost = "app";
inline constexpr std::string_view kPageAddress = "tamrok://app/";

// The page's policy: module script and stylesheet from the app's origin only (React changes
// styles through the CSSOM, which a policy does not restrict), images and fonts also from
// data: addresses, no connections, frames, plugins, forms or base changes.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self'; media-src 'self' blob:; object-src 'none'; "
    "frame-src 'none'; base-uri 'none'; form-action 'none'";

// Registers the scheme on `context` as secure and CORS-enabled (module scripts with
// crossorigin load from it). Call once, before the view loads anything.
void registerPageScheme(WebKitWebContext* context);

}  // namespace tamrok::shell::gtk
