// The request builder every service call goes through: address, headers, body encoding, and
// turning a status outside 200..299 into the error text the page shows.
#include "app/service/service_client.h"

#include <optional>
#include <string>
#include <utility>

#include "app/service/error_body.h"
#include "json/reader.h"
#include "json/writer.h"

namespace tamrok {
namespace {

// Keeps the body only when someone will read it: a success body that is decoded, or a failure
// body that becomes the error text (its first ErrorBody::kLimit bytes; the exchange stops there).
// A success body nobody reads is not waited for at all: the exchange stops at the head, so a
// stalled or cut body cannot turn a success into a failure.
class ApiBodySink : public net::BodySink {
 public:
  explicit ApiBodySink(bool wantResult) : wantResult_(wantResult) {}

  bool onHead(const net::ResponseHead& head) override {
    status_ = head.status;
    keep_ = wantResult_ || !ServiceClient::isSuccess(head.status);
    // An answer that has no body finishes by itself and leaves the connection reusable.
    return keep_ || !mayHaveBody(head);
  }
  bool onData(std::string_view chunk) override {
    if (!keep_) return true;
    if (!ServiceClient::isSuccess(*status_)) return errorBody_.append(chunk);
    bytes_.append(chunk);
    return true;
  }

  // The final answer's status once its head arrived, even when its body then failed.
  std::optional<int> status() const { return status_; }
  const std::string& bytes() const { return bytes_; }
  std::string errorText() const { return errorBody_.text(); }

 private:
  static bool mayHaveBody(const net::ResponseHead& head) {
    return head.status != 204 && head.header("Content-Length") != "0";
  }

  const bool wantResult_;
  bool keep_ = false;
  std::optional<int> status_;
  std::string bytes_;
  ErrorBody errorBody_;
};

// Notes the final answer's status on its way to the caller's sink (which may be none).
class StatusWatch : public net::BodySink {
 public:
  explicit StatusWatch(net::BodySink* inner) : inner_(inner) {}
  bool onHead(const net::ResponseHead& head) override {
    status_ = head.status;
    return inner_ == nullptr || inner_->onHead(head);
  }
  bool onData(std::string_view chunk) override {
    return inner_ == nullptr || inner_->onData(chunk);
  }
  std::optional<int> status() const { return status_; }

 private:
  net::BodySink* const inner_;
  std::optional<int> status_;
};

}  // namespace

bool ServiceClient::endsSession(int status, const std::string& path) {
  static constexpr std::string_view kSignIn = "/api/v1/auth/";
  return status == 401 && std::string_view(path).substr(0, kSignIn.size()) != kSignIn;
}

ServiceClient::ServiceClient(TokenSource bearerToken) : bearerToken_(std::move(bearerToken)) {}

ServiceClient::~ServiceClient() = default;

void ServiceClient::start(std::string baseURL) {
  {
    std::lock_guard lock(startMutex_);
    baseURL_ = std::move(baseURL);
    http_ = std::make_unique<net::HttpClient>();
  }
  startedCv_.notify_all();
}

net::HttpClient& ServiceClient::started() {
  std::unique_lock lock(startMutex_);
  startedCv_.wait(lock, [this] { return http_ != nullptr; });
  return *http_;
}

Result<net::ResponseHead> ServiceClient::send(ServiceRequest request, net::BodySink* sink) {
  net::HttpClient& http = started();
  const std::string path = request.path;
  net::Request out{std::move(request.method), baseURL_ + request.path, std::move(request.headers),
                   std::move(request.body)};
  out.stop = request.stop;
  out.bulk = request.bulk;
  // One read of the session, so the token is the old or the new one, never a mix. Signed out
  // means no header at all; an empty "Bearer " would read as a bad token.
  const std::string token = bearerToken_();
  if (!token.empty()) out.headers.push_back({"Authorization", "Bearer " + token});
  StatusWatch watch(sink);
  Result<net::ResponseHead> head = http.send(out, &watch);
  // Signed out, a 401 says nothing about a session; the handler runs after the exchange so
  // that what it stops is not waiting on this one.
  if (!token.empty() && watch.status() && endsSession(*watch.status(), path) && sessionRefused_) {
    sessionRefused_(token);
  }
  return head;
}

Result<std::optional<json::Value>> ServiceClient::call(const std::string& method,
                                                       const std::string& path,
                                                       const std::optional<json::Value>& body,
                                                       bool wantResult) {
  net::RequestBody requestBody;
  if (body) {
    Result<std::string> encoded = json::writeRequestBody(*body);
    if (!encoded) return Error::wrap("failed to encode request", encoded.takeError());
    requestBody.bytes = std::move(*encoded);
  }
  // The service reads POST and PUT bodies as JSON even when they are empty.
  const bool jsonBody = method == "POST" || method == "PUT";
  ApiBodySink sink(wantResult);
  ServiceRequest request{method, path, {}, std::move(requestBody)};
  if (jsonBody) request.headers.push_back({"Content-Type", "application/json"});
  Result<net::ResponseHead> head = send(std::move(request), &sink);
  // A final answer that arrived counts even when reading its body failed afterwards: a
  // failure reports what was read, a success without a result never needed the body.
  const std::optional<int> status = head ? std::optional<int>(head->status) : sink.status();
  if (!status) return head.takeError();

  if (!isSuccess(*status)) {
    return Error("API error " + std::to_string(*status) + ": " + sink.errorText());
  }
  if (!wantResult) return std::optional<json::Value>();
  if (!head) return head.takeError();
  Result<json::Value> value = json::readFirstValue(sink.bytes());
  if (!value) return value.takeError();
  return std::optional<json::Value>(std::move(*value));
}

Status ServiceClient::post(const std::string& path, const std::optional<json::Value>& body) {
  Result<std::optional<json::Value>> result = call("POST", path, body, false);
  if (!result) return result.takeError();
  return {};
}

Status ServiceClient::put(const std::string& path, const std::optional<json::Value>& body) {
  Result<std::optional<json::Value>> result = call("PUT", path, body, false);
  if (!result) return result.takeError();
  return {};
}

Status ServiceClient::del(const std::string& path) {
  Result<std::optional<json::Value>> result = call("DELETE", path, std::nullopt, false);
  if (!result) return result.takeError();
  return {};
}

}  // namespace tamrok
