#pragma once
// One WebSocket connection to the realtime endpoint, and the dial that opens it. This is
// the only place that speaks the protocol (Boost.Beast, OpenSSL for wss); the header keeps
// both out of every other file. It knows nothing of reconnection, events or message meaning:
// WSClient decides when to dial and what happens when a connection ends.

#include <chrono>
#include <cstddef>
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

  // The dial: name lookup, TCP, proxy tunnel, TLS and the upgrade, within the dial timeout.
  // Once only, before run(). close() from another thread ends it early with an error.
  virtual Status open() = 0;

  // Serves the connection on the calling thread until reading fails (loss, a close frame, or
  // close()): every data message, text or binary, goes to `onMessage` in arrival order on
  // this thread; queued messages are written one text frame each; a ping goes out every ping
  // interval; the peer's pings are answered. Write errors are ignored (the message is lost);
  // the failing read ends the connection. The socket is closed when it returns.
  virtual void run(SendQueue& queue, const MessageHandler& onMessage) = 0;

  // Drops the TCP connection at once, without a close frame, and ends an open() under way
  // (it fails with "...: connection closed"). Any thread, any number of times, also before
  // open() or run(); the object must stay alive until they have returned.
  virtual void close() = 0;
};

// Incoming messages larger than this end the connection (with a warning in the log). It is
// far above the largest message the service sends: the manifest of a folder of 100,000 files
// is about 14 MiB (see RELIABILITY.md).
inline constexpr std::size_t kMaxIncomingMessageBytes = 64 * 1024 * 1024;

struct DialOptions {
  // The whole opening: name lookup, TCP, proxy tunnel, TLS and the upgrade.
  std::chrono::milliseconds timeout = std::chrono::seconds(45);
  std::chrono::milliseconds pingInterval = std::chrono::seconds(30);
  ProxyChoice proxy;
  // Only tests lower it.
  std::size_t maxIncomingMessage = kMaxIncomingMessageBytes;
};

// Opens a connection to `address` (whose query already holds the token): through the proxy
// that the environment names, if any (HTTP CONNECT), TLS with the system's trust store, SNI
// and host-name verification for wss, then the upgrade without extra headers, subprotocol or
// compression. The error text names the failed step and the host, never the query.
// prepareConnection() picks the proxy and the protocol and opens nothing, so that the caller
// can keep the connection where another thread can close() it while open() dials;
// dial() is the two steps in one.
Result<std::unique_ptr<Connection>> prepareConnection(const WsAddress& address,
                                                      const DialOptions& options);
Result<std::unique_ptr<Connection>> dial(const WsAddress& address, const DialOptions& options);

}  // namespace tamrok::realtime
