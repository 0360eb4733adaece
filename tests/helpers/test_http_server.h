#pragma once
// A real HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests that need the other end of a
// request: routes answer with fixed or computed responses, and every request that arrived is
// kept for inspection. It serves keep-alive and closing connections and chunked request bodies.
// It is not a model of the service: it has no paths of its own and answers 404 when no route
// matches. TLS is not offered.
//
// Threads: the constructor starts the I/O threads; stop() (or the destructor) stops and joins
// them. Handlers run on those threads, possibly two at once, and must not block for long:
// use TestResponse::delay to answer late.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamrok::test {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct ReceivedRequest {
  std::string method;
  std::string target;   // as on the request line: path and query
  std::string path;     // target without the query
  HeaderPairs headers;  // in arrival order
  std::string body;     // decoded when it arrived chunked
  bool chunked = false;

  // First header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

struct TestResponse {
  int status = 200;
  HeaderPairs headers;
  std::string body;
  // Time to wait before answering; stop() does not wait for it.
  std::chrono::milliseconds delay{0};
  // When 100..199, an interim answer with that status (and "X-Interim: yes") goes first.
  int interimStatus = 0;
  bool chunked = false;          // send the body with Transfer-Encoding: chunked
  bool closeConnection = false;  // close the connection after this answer
};

using Handler = std::function<TestResponse(const ReceivedRequest&)>;

class TestHttpServer {
 public:
  TestHttpServer();
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // Stops answering and joins the threads; open connections are dropped. Idempotent.
  void stop();

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT" followed by `target` (which starts with "/").
  std::string url(std::string_view target = "") const;
  // The same address under another host name that reaches this machine (e.g. "localhost").
  std::string urlAt(std::string_view host, std::string_view target = "") const;

  // `method` "*" matches every method. `path` matches the request path exactly, or as a prefix
  // when it ends with "*". Later routes win over earlier ones for the same request.
  void route(std::string method, std::string path, Handler handler);
  void route(std::string method, std::string path, TestResponse response);

  std::vector<ReceivedRequest> requests() const;
  // Requests whose path is `path`, in arrival order.
  std::vector<ReceivedRequest> requestsTo(std::string_view path) const;
  // TCP connections accepted so far; shows whether clients reuse connections.
  std::size_t connectionsAccepted() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A port on 127.0.0.1 with nothing listening on it (bound, then released), for "unreachable".
std::uint16_t closedLoopbackPort();

}  // namespace tamrok::test
