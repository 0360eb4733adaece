#pragma once
// A real WebSocket server on 127.0.0.1 (ephemeral port) for the realtime tests: it accepts
// upgrades on any path (or refuses the next few with an HTTP status), records each upgrade
// request and every frame it receives, pushes frames to every open connection, and can drop
// all connections without a close frame, as a lost network would. It answers pings. It is not
// a model of the service: it forwards nothing.
//
// Threads: the constructor starts one I/O thread; the destructor stops and joins it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tamrok::test {

struct UpgradeRequest {
  std::string target;                          // path and query as requested
  std::map<std::string, std::string> headers;  // names in lower case
};

class WsTestServer {
 public:
  WsTestServer();
  ~WsTestServer();
  WsTestServer(const WsTestServer&) = delete;
  WsTestServer& operator=(const WsTestServer&) = delete;

  std::uint16_t port() const;
  // "ws://127.0.0.1:PORT" followed by `target`.
  std::string url(const std::string& target = "/ws") const;

  // The next `count` upgrades are answered with `status` instead of connecting.
  void refuseUpgrades(int count, int status = 401);
  // One text frame to every open connection, once at least one is open.
  void sendToAll(const std::string& frame);
  // Closes every open connection's socket without a close frame, once at least one is open.
  void dropAll();

  std::vector<UpgradeRequest> upgrades() const;  // accepted and refused, in arrival order
  std::vector<std::string> received() const;     // data frames, in arrival order
  std::size_t openConnections() const;
  std::size_t pingsReceived() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Polls `condition` until it holds or `limit` passes; never a fixed sleep.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace tamrok::test
