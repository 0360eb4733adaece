#include "net/request_url.h"

#include "net/ascii.h"
#include "net/curl_handles.h"

namespace tamrok::net {
namespace {

Error urlError(CURLUcode code) { return Error(toLowerAscii(curl_url_strerror(code))); }

Result<std::string> getPart(CURLU* handle, CURLUPart part) {
  char* raw = nullptr;
  CURLUcode code = curl_url_get(handle, part, &raw, 0);
  CurlString owned(raw);
  if (code != CURLUE_OK) return urlError(code);
  return std::string(owned.get());
}

Result<RequestUrl> describe(CURLU* handle) {
  auto url = getPart(handle, CURLUPART_URL);
  if (!url) return url.takeError();
  auto scheme = getPart(handle, CURLUPART_SCHEME);
  if (!scheme) return scheme.takeError();
  auto host = getPart(handle, CURLUPART_HOST);
  if (!host) return host.takeError();
  return RequestUrl{std::move(*url), toLowerAscii(std::move(*scheme)), std::move(*host)};
}

// An unknown scheme is kept so the client can refuse it as a transport failure.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;
// Location values in the wild sometimes carry raw spaces; tolerating them costs nothing and
// libcurl percent-encodes them on the way out.
constexpr unsigned kLocationFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE;

}  // namespace

Result<RequestUrl> parseRequestUrl(const std::string& url) {
  ensureCurlInitialized();
  UrlHandle handle(curl_url());
  if (!handle) return Error("out of memory");
  if (CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), kParseFlags);
      code != CURLUE_OK) {
    return urlError(code);
  }
  return describe(handle.get());
}

Result<RequestUrl> resolveLocation(const RequestUrl& base, const std::string& location) {
  ensureCurlInitialized();
  UrlHandle handle(curl_url());
  if (!handle) return Error("out of memory");
  if (CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, base.url.c_str(), kParseFlags);
      code != CURLUE_OK) {
    return urlError(code);
  }
  // Setting a URL on a handle that already holds one resolves it relative to the held one.
  if (CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, location.c_str(), kLocationFlags);
      code != CURLUE_OK) {
    return urlError(code);
  }
  return describe(handle.get());
}

bool isWebAddress(const std::string& address) {
  Result<RequestUrl> parsed = parseRequestUrl(address);
  return parsed && (parsed->scheme == "http" || parsed->scheme == "https") && !parsed->host.empty();
}

}  // namespace tamrok::net
