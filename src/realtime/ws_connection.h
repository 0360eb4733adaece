#pragma once
// One open WebSocket connection to the realtime endpoint, and the dial that opens it. This is
// the only place that speaks the protocol (Boost.Beast, OpenSSL for wss); the header keeps
// both out of every other file. It knows nothing of reconnection, events or message meaning:
// WSClient decides when to dial and what happens when a connection ends.

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "realtime/proxy_env.h"
#include "realtime/send_queue.h"
#include "realtime/ws_url.h"
#include "support/result.h"

namespace tamrok::realtime {

using MessageHandler = std::function<void(std::string_view bytes)>;

class Connection {
 public:
  virtual ~Connection() = default;

  // Serves the connection on the calling thread until reading fails (loss, a close frame, or
  // close()): every data message, text or binary, goes to `onMessage` in arrival order on
  // this thread; queued messages are written one text frame each; a ping goes out every ping
  // interval; the peer's pings are answered. Write errors are ignored (the message is lost);
  // the failing read ends the connection. The socket is closed when it returns.
  virtual void run(SendQueue& queue, const MessageHandler& onMessage) = 0;

  // Drops the TCP connection at once, without a close frame. Any thread, any number of times;
  // the object must stay alive until run() has returned (or was never called).
  virtual void close() = 0;
};

struct DialOptions {
  // The whole opening: name lookup, TCP, proxy tunnel, TLS and the upgrade.
  std::chrono::milliseconds timeout = std::chrono::seconds(45);
  std::chrono::milliseconds pingInterval = std::chrono::seconds(30);
  ProxyChoice proxy;
};

// Opens a connection to `address` (whose query already holds the token): through the proxy
// that the environment names, if any (HTTP CONNECT), TLS with the system's trust store, SNI
// and host-name verification for wss, then the upgrade without extra headers, subprotocol or
// compression. The error text names the failed step and the host, never the query.
Result<std::unique_ptr<Connection>> dial(const WsAddress& address, const DialOptions& options);

}  // namespace tamrok::realtime
