#pragma once
// HTTP client over libcurl, shared by every request of the process and safe to use from many
// threads at once. It follows redirects itself (so it can decide which headers travel), applies
// one overall time limit to the whole exchange, and streams request and response bodies.
// It knows nothing of the service: paths, JSON and status meaning live in app/.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace tamrok::net {

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

struct ResponseHead {
  int status = 0;
  Headers headers;
  // First header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// A request body produced piece by piece (an upload streamed from disk). read() fills up to
// `max` bytes and returns how many, 0 at the end, or an error that aborts the request.
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  virtual Result<std::size_t> read(char* buffer, std::size_t max) = 0;
};

// Bytes in memory (can be sent again after a 307/308), or a stream (sent once; a 307/308 answer
// to a streamed request is returned as it is). A stream of unknown length is sent chunked.
struct RequestBody {
  std::string bytes;
  BodyStream* stream = nullptr;
  std::optional<std::int64_t> streamLength;
};

// Receives the final response: its head first, then its body in pieces. Returning false from
// either stops the exchange, and send() then fails with "request failed: ...".
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual bool onHead(const ResponseHead&) { return true; }
  virtual bool onData(std::string_view chunk) = 0;
};

struct Request {
  std::string method;
  std::string url;
  Headers headers;
  RequestBody body;
  // When set and it becomes true, the exchange ends within moments, even while no byte moves,
  // and send() fails with "request failed: stopped". The caller knows why it stopped it.
  const std::atomic<bool>* stop = nullptr;
  // The exchange carries a file's bytes (an upload's body or a download's reply): libcurl's
  // buffers are sized for throughput instead of its small defaults (see net/transfer.h).
  bool bulk = false;
};

class HttpClient {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeLimit{120'000};
  static constexpr int kMaxRedirects = 10;

  explicit HttpClient(std::chrono::milliseconds timeLimit = kDefaultTimeLimit);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request and follows up to kMaxRedirects redirects (the next one fails). The
  // "Authorization" header goes to a redirect target only when its host is the first request's
  // host or a subdomain of it. The whole exchange, redirects included, ends after the time limit.
  // Errors: "failed to create request: %w" when the method or address cannot form a request,
  // "request failed: %w" when no final response arrives. `sink` may be null (body discarded).
  Result<ResponseHead> send(const Request& request, BodySink* sink);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tamrok::net
