#pragma once
// What a transfer may ask of the realtime channel of the session: whether there is a client
// (connected or reconnecting), whether it is connected now, sending one message to a peer, and
// the signed-in user the messages come from. The session's realtime link implements it; the
// transfer code never sees the client itself.

#include <string>

#include "realtime/message.h"

namespace tamrok {

class PeerChannel {
 public:
  virtual ~PeerChannel() = default;

  // Callable from any thread.
  virtual bool hasClient() const = 0;
  virtual bool isConnected() const = 0;
  // Without a client the message is dropped.
  virtual void send(const realtime::Message& message) = 0;
  // "" when signed out.
  virtual std::string userID() const = 0;
};

}  // namespace tamrok
