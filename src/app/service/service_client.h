#pragma once
// The one way to the service's HTTP API: its base address, the HTTP client, the bearer token of
// the session and the one rule that a status outside 200..299 is a refusal whose body (its first
// ErrorBody::kLimit bytes) explains it. Every request of the process is built here: the JSON
// operations (call/get/post/put/del) and the streamed relay exchanges (send).
//
// Owns the HTTP client. The base address and the client are set once by start(); a request made
// before then waits for it. The token is read through `bearerToken` for every request, so a
// request sees the old or the new session, never a mix. Starts no thread; safe from any thread.
//
// A 401 answer to a request that carried a token means the service no longer honours that
// session: the session-ended handler hears of it with the token that was refused (so its owner
// can tell a stale answer from one about the current session). Answers of the sign-in
// endpoints (/api/v1/auth/...) are not such a sign: a wrong password is a 401 too.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "json/value.h"
#include "net/http_client.h"
#include "records/codec.h"
#include "support/result.h"

namespace tamrok {

// One request below the base address.
struct ServiceRequest {
  std::string method;
  std::string path;  // already escaped: "/api/v1/..."
  net::Headers headers;
  net::RequestBody body;
  const std::atomic<bool>* stop = nullptr;  // as net::Request::stop
  bool bulk = false;                        // as net::Request::bulk
};

class ServiceClient {
 public:
  // The current session's access token; "" when signed out.
  using TokenSource = std::function<std::string()>;
  // Called on the requesting thread with the refused token, after the exchange has ended.
  using SessionRefused = std::function<void(const std::string& token)>;

  explicit ServiceClient(TokenSource bearerToken);
  ~ServiceClient();
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  // Once, at start-up: the address every path is joined to, and the HTTP client.
  void start(std::string baseURL);
  // Set once, before the first request (the owner's constructor), never changed afterwards.
  void setSessionRefusedHandler(SessionRefused handler) { sessionRefused_ = std::move(handler); }
  // Whether a 401 to `path` says the session is over (not an answer of a sign-in endpoint).
  static bool endsSession(int status, const std::string& path);

  // The status rule every reply is read by.
  static bool isSuccess(int status) { return status >= 200 && status <= 299; }

  // Sends base address + path with the bearer token when there is one. The final response's
  // head is returned whatever its status; its body goes to `sink` (nullptr: discarded).
  Result<net::ResponseHead> send(ServiceRequest request, net::BodySink* sink);

  // JSON requests. `wantResult`: the decoded first JSON value of a success body is returned;
  // a status outside 200..299 fails with "API error %d: %s".
  Result<std::optional<json::Value>> call(const std::string& method, const std::string& path,
                                          const std::optional<json::Value>& body, bool wantResult);
  template <class T>
  Result<T> get(const std::string& path) {
    return decoded<T>(call("GET", path, std::nullopt, true));
  }
  template <class T>
  Result<T> post(const std::string& path, const std::optional<json::Value>& body) {
    return decoded<T>(call("POST", path, body, true));
  }
  template <class T>
  Result<T> put(const std::string& path, const std::optional<json::Value>& body) {
    return decoded<T>(call("PUT", path, body, true));
  }
  Status post(const std::string& path, const std::optional<json::Value>& body = std::nullopt);
  Status put(const std::string& path, const std::optional<json::Value>& body = std::nullopt);
  Status del(const std::string& path);

 private:
  template <class T>
  static Result<T> decoded(Result<std::optional<json::Value>> value) {
    if (!value) return value.takeError();
    return records::decode<T>(**value);
  }
  // The client, once start() has run.
  net::HttpClient& started();

  const TokenSource bearerToken_;
  SessionRefused sessionRefused_;  // set before any request, read-only afterwards
  std::mutex startMutex_;
  std::condition_variable startedCv_;
  std::string baseURL_;                    // written once by start()
  std::unique_ptr<net::HttpClient> http_;  // made by start(); non-null means started
};

}  // namespace tamrok
