// The request operations every service call goes through: address, headers, body encoding,
// and turning a status outside 200..299 into the error text the page shows.

#include <string>
#include <utility>

#include "app/app.h"
#include "json/reader.h"
#include "json/writer.h"

namespace tamrok {
namespace {

// Keeps the body only when someone will read it: a success body that is decoded, or a failure
// body that becomes the error text. Otherwise the bytes are dropped as they arrive, so the
// connection is left clean for the next request.
class ApiBodySink : public net::BodySink {
 public:
  explicit ApiBodySink(bool wantResult) : wantResult_(wantResult) {}

  bool onHead(const net::ResponseHead& head) override {
    keep_ = wantResult_ || !isSuccess(head.status);
    return true;
  }
  bool onData(std::string_view chunk) override {
    if (keep_) bytes_.append(chunk);
    return true;
  }

  static bool isSuccess(int status) { return status >= 200 && status <= 299; }
  const std::string& bytes() const { return bytes_; }

 private:
  const bool wantResult_;
  bool keep_ = false;
  std::string bytes_;
};

}  // namespace

Result<net::ResponseHead> App::apiRequest(const std::string& method, const std::string& path,
                                          net::RequestBody body, const std::string& contentType,
                                          net::BodySink* sink) {
  waitUntilStarted();
  net::Request request{method, apiBaseURL_ + path, {}, std::move(body)};
  if (!contentType.empty()) request.headers.push_back({"Content-Type", contentType});
  // One copy of the session, so the token is the old or the new one, never a mix.
  const std::string token = session().accessToken;
  // Signed out means no header at all; an empty "Bearer " would read as a bad token.
  if (!token.empty()) request.headers.push_back({"Authorization", "Bearer " + token});
  return httpClient_->send(request, sink);
}

Result<std::optional<json::Value>> App::apiCall(const std::string& method, const std::string& path,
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
  Result<net::ResponseHead> head =
      apiRequest(method, path, std::move(requestBody), jsonBody ? "application/json" : "", &sink);
  if (!head) return head.takeError();

  if (!ApiBodySink::isSuccess(head->status)) {
    return Error("API error " + std::to_string(head->status) + ": " + sink.bytes());
  }
  if (!wantResult) return std::optional<json::Value>();
  Result<json::Value> value = json::readFirstValue(sink.bytes());
  if (!value) return value.takeError();
  return std::optional<json::Value>(std::move(*value));
}

Status App::apiPost(const std::string& path, const std::optional<json::Value>& body) {
  Result<std::optional<json::Value>> result = apiCall("POST", path, body, false);
  if (!result) return result.takeError();
  return {};
}

Status App::apiPut(const std::string& path, const std::optional<json::Value>& body) {
  Result<std::optional<json::Value>> result = apiCall("PUT", path, body, false);
  if (!result) return result.takeError();
  return {};
}

Status App::apiDelete(const std::string& path) {
  Result<std::optional<json::Value>> result = apiCall("DELETE", path, std::nullopt, false);
  if (!result) return result.takeError();
  return {};
}

}  // namespace tamrok
