/*
 * Plays one fixed byte string back to clients on a loopback port, serving one connection at a
 * time. The constructor has the port listening and its number stored before it starts the thread,
 * so url() works as soon as construction ends. The thread runs serve() and shares the atomic stop
 * flag and connection count with the owner. Destruction sets the flag, joins the thread and only
 * then closes the listener, which the loop uses until it ends.
 */
#include "transfers/raw_reply_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tamrok::test {

RawReplyServer::RawReplyServer(std::string reply) : reply_(std::move(reply)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads back which one.
  addr.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 8) != 0) {
    ::close(listener_);
    throw std::runtime_error("bind");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RawReplyServer::~RawReplyServer() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

void RawReplyServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms limit brings an idle loop back to check stopping_, so the destructor's join can
    // finish.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    ++connections_;
    // Read the request head (no request here has a body), then answer and hang up.
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd readable{conn, POLLIN, 0};
      // After five seconds of silence the wait ends, and the reply is sent even without a complete
      // head.
      if (::poll(&readable, 1, 5000) <= 0) break;
      const ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t sent = 0;
    while (sent < reply_.size()) {
      // send may take only part of the reply, hence the loop; MSG_NOSIGNAL turns a client's early
      // hang-up into an error instead of a SIGPIPE that would end the process.
      const ssize_t n = ::send(conn, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(conn, SHUT_WR);
    ::close(conn);
  }
}

}  // namespace tamrok::test
