#include "realtime/ws_client.h"

#include <algorithm>
#include <future>
#include <mutex>

#include "realtime/message_codec.h"
#include "realtime/ws_url.h"
#include "support/logger.h"

namespace tamrok::realtime {

std::string formatBackoff(std::chrono::milliseconds backoff) {
  auto ms = backoff.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + "s";
  return std::to_string(ms) + "ms";
}

WSClient::WSClient(Config config, EventSink& events, MessageHandler onMessage)
    : config_(std::move(config)), events_(events), onMessage_(std::move(onMessage)) {}

WSClient::~WSClient() { stopAndJoin(); }

Status WSClient::Connect() { return connectOnce(); }

Status WSClient::connectOnce() {
  auto address = parseWsURL(config_.url);
  if (!address) return Error::wrap("invalid ws url", address.takeError());
  address->rawQuery = mergeToken(address->rawQuery, config_.token);
  auto prepared = prepareConnection(*address, config_.dial);
  if (!prepared) return Error::wrap("ws dial", prepared.takeError());
  std::shared_ptr<Connection> connection = std::move(*prepared);
  {
    std::unique_lock lock(mu_);
    if (!reconnect_) return Error("ws dial: client stopped");
    dialing_ = connection;  // where Disconnect finds it to end the dial early
  }
  // Without mu_: a dial may take the whole dial timeout, and Disconnect must not wait for it.
  Status opened = connection->open();

  std::unique_lock lock(mu_);
  if (dialing_ == connection) dialing_.reset();
  // Testing reconnect_ and installing the connection under one hold of mu_: a Disconnect
  // that arrives in between would otherwise leave a live connection behind a stopped client.
  if (!reconnect_) {
    connection->close();
    return Error("ws dial: client stopped");
  }
  if (!opened) return Error::wrap("ws dial", opened.takeError());

  reapFinished();
  if (conn_) {
    conn_->connection->close();  // never two live connections for one client
    retired_.push_back(std::move(conn_));
  }
  conn_ = std::make_unique<Link>();
  conn_->connection = std::move(connection);
  connected_ = true;
  Link* link = conn_.get();
  // The thread waits for `go` before it serves the connection, so "ws-connected" (emitted
  // below, without mu_, as the page may be slow to take it) always precedes the connection's
  // own messages and its "ws-disconnected". The promise's state is shared with the thread,
  // so setting it never touches a Link that stopAndJoin() may already have freed.
  auto go = std::make_shared<std::promise<void>>();
  link->thread = std::thread([this, link, started = go->get_future()] {
    started.wait();
    serve(link);
  });
  lock.unlock();
  events_.emitEvent(records::PageEvent{"ws-connected", std::nullopt, std::nullopt});
  go->set_value();
  return {};
}

void WSClient::serve(Link* link) {
  link->connection->run(sendCh_, onMessage_);
  onReadPumpExit(link);
  link->finished = true;
}

void WSClient::onReadPumpExit(Link* link) {
  bool wasConnected = false;
  {
    std::unique_lock lock(mu_);
    if (conn_.get() == link) {
      wasConnected = connected_;
      connected_ = false;
    }
    link->connection->close();
  }
  events_.emitEvent(records::PageEvent{"ws-disconnected", std::nullopt, std::nullopt});
  // Cleared by Disconnect first, so only a connection that was lost comes back.
  if (wasConnected) reconnectLoop();
}

void WSClient::reconnectLoop() {
  const auto ceiling = config_.backoffUnit * 60;
  auto backoff = config_.backoffUnit;
  for (;;) {
    {
      std::unique_lock lock(mu_);
      // Disconnect wakes the wait early; either way no attempt follows it.
      wake_.wait_for(lock, backoff, [this] { return !reconnect_; });
      if (!reconnect_) return;
    }
    Status status = connectOnce();
    if (status) {
      log::info("ws reconnected");
      return;
    }
    {
      std::shared_lock lock(mu_);
      if (!reconnect_) return;  // stopped while dialing: not a failure worth a warning
    }
    log::warn("ws reconnect failed",
              {{"error", status.error().text}, {"backoff", formatBackoff(backoff)}});
    backoff = std::min(backoff * 2, ceiling);
  }
}

void WSClient::reapFinished() {
  auto self = std::this_thread::get_id();
  std::erase_if(retired_, [self](std::unique_ptr<Link>& link) {
    if (!link->finished || link->thread.get_id() == self) return false;
    link->thread.join();
    return true;
  });
}

void WSClient::Disconnect() {
  {
    std::unique_lock lock(mu_);
    reconnect_ = false;
    connected_ = false;
    if (conn_) conn_->connection->close();
    if (dialing_) dialing_->close();  // the dial under way ends at once
  }
  wake_.notify_all();
}

bool WSClient::IsConnected() const {
  std::shared_lock lock(mu_);
  return connected_;
}

void WSClient::Send(const Message& message) {
  auto encoded = encodeMessage(message);
  if (!encoded) return;
  sendCh_.push(std::move(*encoded));  // a refused message is counted, and logged, by the queue
}

void WSClient::stopAndJoin() {
  Disconnect();
  std::vector<std::unique_ptr<Link>> links;
  {
    std::unique_lock lock(mu_);
    links = std::move(retired_);
    retired_.clear();
    if (conn_) links.push_back(std::move(conn_));
  }
  // Without mu_: the threads take it once more on their way out.
  auto self = std::this_thread::get_id();
  for (auto& link : links) {
    if (!link->thread.joinable()) continue;
    if (link->thread.get_id() == self) {
      // Only a misuse reaches this (the client's own thread stopping it); the thread is on
      // its way out and touches nothing of the client after this call returns.
      link->thread.detach();
      link.release();  // the running thread still uses it; freed with the process
      continue;
    }
    link->thread.join();
  }
}

}  // namespace tamrok::realtime
