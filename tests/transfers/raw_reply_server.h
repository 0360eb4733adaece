#pragma once
// A loopback server that answers every connection with fixed raw bytes and then closes it:
// for replies a well-behaved HTTP server will not produce, such as a body shorter than its
// declared length, or a body without a length that ends with the connection.
//
// Threads: the constructor starts one accepting thread; the destructor stops and joins it.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace tamrok::test {

class RawReplyServer {
 public:
  explicit RawReplyServer(std::string reply);
  ~RawReplyServer();
  RawReplyServer(const RawReplyServer&) = delete;
  RawReplyServer& operator=(const RawReplyServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_.load(); }

 private:
  void serve();

  std::string reply_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;  // owned here, joined by the destructor
};

}  // namespace tamrok::test
