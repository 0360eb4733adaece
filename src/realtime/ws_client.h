#pragma once
// The realtime client of one sign-in: keeps one WebSocket connection to the service open,
// hands every incoming message to its message handler, writes queued outgoing messages, and
// reconnects with back-off after losing a connection that was up. It does not decode messages
// (dispatch.h) and does not know the application object; its own events ("ws-connected",
// "ws-disconnected") go to an EventSink.
//
// State: `mu_` (reader-writer) guards the current connection, the one being dialed,
// `connected_` and `reconnect_`. It is never held across a dial or an emit: a dial (up to the
// 45 s timeout) runs without it, and Disconnect closes the connection being dialed, so
// stopping the client takes no longer than a thread needs to notice a closed socket. The
// outgoing queue has its own short lock and is never waited on.
//
// Threads: each connection has one I/O thread, started by a successful Connect. It reads and
// dispatches messages, writes queued ones and pings; when reading fails it emits
// "ws-disconnected" and, if the connection was lost rather than stopped, runs the reconnection
// loop, whose successful Connect starts the next connection's thread and lets this one end.
// The client owns every such thread: finished ones are joined at the next successful Connect,
// the rest by stopAndJoin() (the destructor calls it), so none outlives the client.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "realtime/event_sink.h"
#include "realtime/message.h"
#include "realtime/send_queue.h"
#include "realtime/ws_connection.h"
#include "support/result.h"

namespace tamrok::realtime {

class WSClient {
 public:
  struct Config {
    std::string url;     // realtime endpoint, without the token
    std::string token;   // merged into the query of every opening
    std::string userID;  // the signed-in user this client serves
    DialOptions dial;
    // The back-off waits are 1, 2, 4, ... 32, then 60 of these. Only tests make it shorter.
    std::chrono::milliseconds backoffUnit = std::chrono::seconds(1);
  };

  WSClient(Config config, EventSink& events, MessageHandler onMessage);
  ~WSClient();
  WSClient(const WSClient&) = delete;
  WSClient& operator=(const WSClient&) = delete;

  // Opens a connection. Errors: "invalid ws url: %w", "ws dial: %w" (never with the token).
  // Emits "ws-connected" on success. A stopped client does not connect again.
  Status Connect();
  // Stops the client for good: drops the connection without a close frame, ends a dial under
  // way and a reconnection loop. Safe from any thread, any number of times; waits for no
  // thread and no dial.
  void Disconnect();
  bool IsConnected() const;
  // Queues a message without waiting; a message that cannot be encoded is dropped silently,
  // one that finds the queue full is dropped with a warning.
  void Send(const Message& message);
  // Disconnect, then wait until every thread of the client has ended. Not for the signal
  // thread (it only disconnects) nor for the client's own threads.
  void stopAndJoin();

  const std::string& userID() const { return config_.userID; }
  std::size_t queuedMessages() const { return sendCh_.size(); }

 private:
  struct Link {
    std::shared_ptr<Connection> connection;
    std::thread thread;  // serve(); joined by reapFinished() or stopAndJoin()
    std::atomic<bool> finished{false};
  };

  Status connectOnce();    // takes mu_ only around the dial, never across it
  void serve(Link* link);  // the connection's I/O thread
  void onReadPumpExit(Link* link);
  void reconnectLoop();
  void reapFinished();  // mu_ held

  const Config config_;
  EventSink& events_;
  const MessageHandler onMessage_;
  SendQueue sendCh_;

  mutable std::shared_mutex mu_;
  std::condition_variable_any wake_;     // ends a back-off wait early once reconnect_ is false
  std::unique_ptr<Link> conn_;           // the current connection
  std::shared_ptr<Connection> dialing_;  // the connection whose open() is under way
  std::vector<std::unique_ptr<Link>> retired_;
  bool connected_ = false;
  bool reconnect_ = true;
};

// "1s", "60s", or "250ms" when the value is not whole seconds.
std::string formatBackoff(std::chrono::milliseconds backoff);

}  // namespace tamrok::realtime
