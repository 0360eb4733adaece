#include "net/http_client.h"

#include <array>
#include <mutex>

#include "net/ascii.h"
#include "net/curl_handles.h"
#include "net/easy_pool.h"
#include "net/redirect_policy.h"
#include "net/request_url.h"
#include "net/transfer.h"

namespace tamrok::net {
namespace {

// Enough for the requests the process runs at once (page calls plus transfers) to find a warm
// connection; beyond that, closing a spare connection is cheaper than keeping it.
constexpr std::size_t kMaxIdleHandles = 8;

Error requestFailed(Error cause) { return Error::wrap("request failed", std::move(cause)); }

// The caller's headers as they may go to `target`: credentials only within the first host's
// domain, body description only while there is a body.
Headers headersForHop(const Headers& original, const RequestUrl& first, const RequestUrl& target,
                      bool bodyDropped) {
  const bool credentialsAllowed = credentialsMayFollow(first.host, target.host);
  Headers out;
  out.reserve(original.size());
  for (const Header& header : original) {
    if (!credentialsAllowed && isCredentialHeader(header.name)) continue;
    if (bodyDropped && isBodyHeader(header.name)) continue;
    out.push_back(header);
  }
  return out;
}

// Mutexes for the data libcurl keeps in the share handle; one per kind of data, as libcurl asks,
// so a DNS lookup never waits for a TLS session store.
class ShareLocks {
 public:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<ShareLocks*>(self)->mutexes_.at(static_cast<std::size_t>(data)).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<ShareLocks*>(self)->mutexes_.at(static_cast<std::size_t>(data)).unlock();
  }

 private:
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

}  // namespace

std::optional<std::string> ResponseHead::header(std::string_view name) const {
  for (const Header& h : headers) {
    if (equalsIgnoreCase(h.name, name)) return h.value;
  }
  return std::nullopt;
}

struct HttpClient::Impl {
  explicit Impl(std::chrono::milliseconds limit) : timeLimit(limit) {
    ensureCurlInitialized();
    share.reset(curl_share_init());
    if (share) {
      curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, &ShareLocks::lock);
      curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, &ShareLocks::unlock);
      curl_share_setopt(share.get(), CURLSHOPT_USERDATA, &locks);
      // Connections are not shared here: libcurl does not support one connection cache used
      // by several threads at once. The handle pool gives reuse instead.
      curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
  }

  Result<ResponseHead> exchange(const Request& request, const RequestUrl& first, BodySink* sink);

  const std::chrono::milliseconds timeLimit;
  // Declared in this order so that the pool's handles go first, then the share, then its locks.
  ShareLocks locks;
  ShareHandle share;
  EasyPool pool{kMaxIdleHandles};
};

Result<ResponseHead> HttpClient::Impl::exchange(const Request& request, const RequestUrl& first,
                                                BodySink* sink) {
  using std::chrono::milliseconds;
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  EasyPool::Lease lease = pool.acquire();
  if (lease.get() == nullptr) return requestFailed(Error("out of memory"));

  std::string method = request.method;
  RequestUrl current = first;
  bool bodyDropped = false;
  for (int redirects = 0;; ++redirects) {
    if (current.scheme != "http" && current.scheme != "https") {
      return requestFailed(Error("unsupported protocol scheme " + quoted(current.scheme)));
    }
    const auto remaining =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (remaining <= milliseconds(0)) return requestFailed(Error("time limit exceeded"));

    const Headers headers = headersForHop(request.headers, first, current, bodyDropped);
    const bool replayable = bodyDropped || request.body.stream == nullptr;
    RedirectAction action = RedirectAction::Final;
    const FinalCheck isFinal = [&](const ResponseHead& head) {
      const std::optional<std::string> location = head.header("Location");
      action = redirectAction(head.status, {replayable, location && !location->empty()});
      return action == RedirectAction::Final;
    };
    const TransferRequest hop{
        method,    current.url, &headers,     bodyDropped ? nullptr : &request.body,
        remaining, share.get(), request.stop, request.bulk};
    Result<TransferOutcome> outcome = performTransfer(lease.get(), hop, isFinal, sink);
    if (!outcome) return requestFailed(outcome.takeError());
    if (outcome->final) return std::move(outcome->head);

    if (redirects == kMaxRedirects) {
      return requestFailed(Error("stopped after " + std::to_string(kMaxRedirects) + " redirects"));
    }
    Result<RequestUrl> next = resolveLocation(current, *outcome->head.header("Location"));
    if (!next) return requestFailed(Error::wrap("bad redirect location", next.takeError()));
    current = std::move(*next);
    if (action == RedirectAction::FollowAsGet) {
      if (method != "HEAD") method = "GET";
      bodyDropped = true;
    }
  }
}

HttpClient::HttpClient(std::chrono::milliseconds timeLimit)
    : impl_(std::make_unique<Impl>(timeLimit)) {}

HttpClient::~HttpClient() = default;

Result<ResponseHead> HttpClient::send(const Request& request, BodySink* sink) {
  if (!isHttpToken(request.method)) {
    return Error::wrap("failed to create request",
                       Error("invalid method " + quoted(request.method)));
  }
  Result<RequestUrl> first = parseRequestUrl(request.url);
  if (!first) return Error::wrap("failed to create request", first.takeError());
  return impl_->exchange(request, *first, sink);
}

}  // namespace tamrok::net
