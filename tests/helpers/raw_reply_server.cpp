/*
 * Answers HTTP requests on a free loopback port with one fixed string of bytes, sent as it is. The
 * constructor opens the port and starts a thread that handles one connection at a time: it reads
 * the request, counts it, sends the reply, then closes the socket or keeps it open until stop().
 */
#include "helpers/raw_reply_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tamrok::test {

// File descriptors are owned here and closed by stop(); the accept thread polls with a short
// timeout so it notices stop() without any signal.
struct RawReplyServer::Impl {
  std::string reply;
  After after;
  int listenFd = -1;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> seen{0};
  std::mutex mutex;
  std::vector<int> held;
  std::thread thread;

  void serve() {
    while (!stopping) {
      pollfd p{listenFd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(listenFd, nullptr, nullptr);
      if (fd < 0) continue;
      answer(fd);
    }
  }

  // Reads one request head and whatever body its Content-Length announces, then replies.
  void answer(int fd) {
    std::string in;
    char buf[4096];
    std::size_t headEnd = std::string::npos;
    while (!stopping && headEnd == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      in.append(buf, static_cast<std::size_t>(n));
      // The whole text is searched again, since the blank line may be split between two reads.
      headEnd = in.find("\r\n\r\n");
    }
    if (headEnd == std::string::npos) {
      ::close(fd);
      return;
    }
    std::size_t bodyLength = 0;
    // Looking only before headEnd keeps a body that contains this text from setting the length.
    // The 16 below skips the header name, colon and space.
    if (auto at = in.find("Content-Length: "); at != std::string::npos && at < headEnd) {
      bodyLength = std::stoul(in.substr(at + 16));
    }
    while (!stopping && in.size() < headEnd + 4 + bodyLength) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      in.append(buf, static_cast<std::size_t>(n));
    }
    // Counted before the reply goes out, so a client that has its answer is already included in
    // requestsSeen().
    ++seen;
    std::size_t written = 0;
    while (written < reply.size()) {
      // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
      // has gone away into an error instead of a SIGPIPE that would end the test process.
      const ssize_t n = ::send(fd, reply.data() + written, reply.size() - written, MSG_NOSIGNAL);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    if (after == After::Close) {
      ::close(fd);
      return;
    }
    std::lock_guard lock(mutex);
    held.push_back(fd);
  }
};

RawReplyServer::RawReplyServer(std::string reply, After after) : impl_(std::make_unique<Impl>()) {
  impl_->reply = std::move(reply);
  impl_->after = after;
  impl_->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl_->listenFd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still 0, so the system picks a free one and getsockname() reads it back.
  if (::bind(impl_->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(impl_->listenFd, 16) != 0 ||
      ::getsockname(impl_->listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(impl_->listenFd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  impl_->port = ntohs(addr.sin_port);
  // Started last, because the thread reads reply, after and listenFd without a lock.
  impl_->thread = std::thread([impl = impl_.get()] { impl->serve(); });
}

RawReplyServer::~RawReplyServer() { stop(); }

void RawReplyServer::stop() {
  // Only the first call does the work, so the destructor after an explicit stop() does not close
  // the descriptors twice.
  if (impl_->stopping.exchange(true)) return;
  // Joined before the close, so that the thread cannot poll a descriptor that is closed or already
  // reused.
  if (impl_->thread.joinable()) impl_->thread.join();
  ::close(impl_->listenFd);
  std::lock_guard lock(impl_->mutex);
  for (int fd : impl_->held) ::close(fd);
  impl_->held.clear();
}

std::string RawReplyServer::url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::size_t RawReplyServer::requestsSeen() const { return impl_->seen; }

}  // namespace tamrok::test
