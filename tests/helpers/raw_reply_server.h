#pragma once
// A loopback server that answers every request with fixed raw bytes and then either closes the
// connection or holds it open without another byte until it is stopped. It exists for answers a
// well-behaved HTTP server cannot give: a body cut short of its Content-Length, or a body that
// never arrives. Anything that needs routes or request inspection uses TestHttpServer instead.
//
// Threads: the constructor starts one accept thread; stop() (or the destructor) closes the
// listening socket and every held connection and joins it.

#include <cstdint>
#include <memory>
#include <string>

namespace tamrok::test {

class RawReplyServer {
 public:
  enum class After { Close, Hold };

  RawReplyServer(std::string reply, After after);
  ~RawReplyServer();
  RawReplyServer(const RawReplyServer&) = delete;
  RawReplyServer& operator=(const RawReplyServer&) = delete;

  void stop();
  // "http://127.0.0.1:PORT"
  std::string url() const;
  // Requests whose head was read completely so far.
  std::size_t requestsSeen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tamrok::test
