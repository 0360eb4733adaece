#pragma once
// The devhost's sockets: a loopback HTTP listener, the sessions that answer page requests, and
// the bridge WebSocket sessions with their outgoing queues. Responsible for I/O only: what a
// request gets is decided by ServerHooks::route, what a frame means by ServerHooks::onFrame.
// All of Boost.Beast lives behind this header, in one translation unit.
//
// Threads: one io thread, started by start() and joined by stop(). Hooks run on it, and
// sendFrame()/broadcastFrame() must be called on it (from a hook or a task given to post()),
// which keeps the session registry and every outgoing queue free of locks and makes the order
// of post() calls the order of frames on the wire.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/devhost/page_routes.h"
#include "support/result.h"

namespace tamrok::shell::devhost {

using ClientId = std::uint64_t;

struct ServerHooks {
  std::function<Route(const RequestHead& request)> route;
  std::function<void(ClientId client, std::string text)> onFrame;
  // Bytes entering a bridge client's outgoing queue, and leaving it (written, or abandoned
  // with a client that went away): what the page has not taken yet. Optional.
  std::function<void(std::size_t bytes)> onQueued;
  std::function<void(std::size_t bytes)> onSent;
};

class DevhostServer {
 public:
  explicit DevhostServer(ServerHooks hooks);
  ~DevhostServer();  // stop()
  DevhostServer(const DevhostServer&) = delete;
  DevhostServer& operator=(const DevhostServer&) = delete;

  // Binds 127.0.0.1:port (0: any free port) and returns the bound port. Accepts nothing
  // until start().
  Result<std::uint16_t> listen(std::uint16_t port);
  void start();

  // True on the io thread, which must never wait for the page (it is what feeds the page).
  bool onIoThread() const;

  // Runs `task` on the io thread, after every task posted before it. Any thread; a task posted
  // after stop() never runs.
  void post(std::function<void()> task);
  // io thread only. Runs `task` on the io thread once `delay` has passed, unless another
  // runAfter() replaces it first or the server stops. One task waits at a time.
  void runAfter(std::chrono::milliseconds delay, std::function<void()> task);

  // io thread only. A frame for a client that has gone is dropped.
  void sendFrame(ClientId client, std::string frame);
  // io thread only. Every bridge client whose handshake has completed gets the frame.
  void broadcastFrame(std::string frame);

  // Closes the listener and every connection and joins the io thread. Idempotent; not from
  // the io thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tamrok::shell::devhost
