/*
 * Settles the API and realtime addresses in order of preference: environment variables, then
 * tamrok.env, then the built-in defaults. The file is consulted only if the environment has
 * yielded no API address, so with just an API address set there, a realtime address in the file is
 * ignored and the default is used.
 */
#include "app/service/endpoints.h"

#include <cstdlib>
#include <string_view>

#include "support/file_io.h"

namespace tamrok {

const char* const kDefaultApiURL = "https://api.tamrok.app";
const char* const kDefaultWsURL = "wss://api.tamrok.app/ws";

namespace {

void replaceFirst(std::string& s, std::string_view from, std::string_view to) {
  if (auto at = s.find(from); at != std::string::npos) s.replace(at, from.size(), to);
}

// Needs i below s.size(). Sets length to the space's byte count, and only when it returns true.
bool isUnicodeSpaceAt(std::string_view s, std::size_t i, std::size_t& length) {
  static constexpr std::string_view kSpaces[] = {
      "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
      "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86",
      "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8",
      "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) {
    length = 1;
    return true;
  }
  for (std::string_view sp : kSpaces) {
    if (s.substr(i, sp.size()) == sp) {
      length = sp.size();
      return true;
    }
  }
  return false;
}

// Removes white space, Unicode spaces included, from both ends.
std::string trimSpace(std::string_view s) {
  std::size_t len = 0;
  while (!s.empty() && isUnicodeSpaceAt(s, 0, len)) s.remove_prefix(len);
  bool trimmed = true;
  while (!s.empty() && trimmed) {
    trimmed = false;
    // A multi-byte space is recognisable only from its first byte, so starts one to three bytes
    // before the end are tried. Requiring len == n makes the space reach the very end: in "a b", n
    // = 2 finds the blank, but its length is 1, so b stays.
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
      std::size_t at = s.size() - n;
      if (isUnicodeSpaceAt(s, at, len) && len == n) {
        s.remove_suffix(n);
        trimmed = true;
        break;
      }
    }
  }
  return std::string(s);
}

// Applies the lines of tamrok.env that set the two addresses; later lines win, empty values count.
void applyTamrokEnv(std::string_view text, std::string& api, std::string& ws) {
  static constexpr std::string_view kApiKey = "NEXT_PUBLIC_API_URL=";
  static constexpr std::string_view kWsKey = "NEXT_PUBLIC_WS_URL=";
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Without a final newline, end is text.size() and this steps past it, which ends the loop.
    pos = end + 1;
    if (line.substr(0, kApiKey.size()) == kApiKey) {
      api = trimSpace(line.substr(kApiKey.size()));
    } else if (line.substr(0, kWsKey.size()) == kWsKey) {
      ws = trimSpace(line.substr(kWsKey.size()));
    }
  }
}

}  // namespace

EndpointSources EndpointSources::fromProcess() {
  return EndpointSources{[](const std::string& name) {
                           const char* v = std::getenv(name.c_str());
                           // getenv gives null for an unset name, which std::string must not be
                           // built from. Unset and empty thus look alike, and both fall through to
                           // the next source.
                           return std::string(v ? v : "");
                         },
                         [] { return readWholeFile("tamrok.env"); }};
}

Endpoints resolveEndpoints(const EndpointSources& sources) {
  std::string api = sources.getenv("NEXT_PUBLIC_API_URL");
  if (api.empty()) api = sources.getenv("API_URL");
  std::string ws = sources.getenv("NEXT_PUBLIC_WS_URL");
  if (ws.empty()) ws = sources.getenv("WS_URL");

  // Only a realtime address from the environment yields an API address.
  if (api.empty() && !ws.empty()) {
    api = ws;
    replaceFirst(api, "wss://", "https://");
    replaceFirst(api, "ws://", "http://");
    if (api.size() >= 3 && api.compare(api.size() - 3, 3, "/ws") == 0) api.resize(api.size() - 3);
  }
  if (api.empty() && sources.readTamrokEnv) {
    if (auto text = sources.readTamrokEnv()) applyTamrokEnv(*text, api, ws);
  }
  // Trailing slashes come off whichever source won, because request paths start with their own
  // slash.
  if (api.empty()) api = kDefaultApiURL;
  while (!api.empty() && api.back() == '/') api.pop_back();
  if (ws.empty()) ws = kDefaultWsURL;
  return Endpoints{std::move(api), std::move(ws)};
}

}  // namespace tamrok
