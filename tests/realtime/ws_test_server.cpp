// The only Boost.Beast translation unit of the realtime tests.
#include "ws_test_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace tamrok::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Queued handlers hold plain pointers or references to this object, so it must live until the I/O
// thread has been joined.
struct WsTestServer::Impl : std::enable_shared_from_this<WsTestServer::Impl> {
  class Session;

  asio::io_context io;
  tcp::acceptor acceptor{io};
  // Set before the I/O thread starts and not changed afterwards, so it is read without the mutex.
  std::uint16_t port = 0;
  std::thread thread;

  // Touched on the I/O thread only.
  std::set<std::shared_ptr<Session>> open;

  // Guards the fields below, which test threads and I/O handlers both touch.
  mutable std::mutex mutex;
  int refuseCount = 0;
  int refuseStatus = 401;
  std::vector<UpgradeRequest> upgrades;
  std::vector<std::string> received;
  // Kept beside `open` so that test threads can ask for the number without touching the set.
  std::size_t openCount = 0;
  std::size_t pings = 0;

  void accept();
};

class WsTestServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Impl& server) : ws_(std::move(socket)), server_(server) {}

  void start() {
    auto self = shared_from_this();
    http::async_read(ws_.next_layer(), buffer_, request_, [self](error_code ec, std::size_t) {
      if (!ec) self->onRequest();
    });
  }

  void send(std::string frame) {
    outbox_.push_back(std::move(frame));
    // Beast allows one outstanding write per stream. The frame being written stays at the front,
    // so a size above one means a write is running and its completion will go on. With three
    // frames queued at once, only the first starts a write here.
    if (outbox_.size() == 1) writeNext();
  }

  void drop() {
    error_code ignored;
    // Closing the TCP socket skips the WebSocket close handshake. The pending read then fails, and
    // its handler takes the session out of `open`; doing that here would break the loops over the
    // set that call this.
    ws_.next_layer().close(ignored);
  }

 private:
  void onRequest() {
    UpgradeRequest seen;
    seen.target = std::string(request_.target());
    for (const auto& field : request_) {
      seen.headers[lower(std::string(field.name_string()))] = std::string(field.value());
    }
    // Zero means accept. After refuseUpgrades(2, 503) the next two requests get 503 and the third
    // connects; refused requests are recorded above as well.
    int refuse = 0;
    {
      std::lock_guard lock(server_.mutex);
      server_.upgrades.push_back(seen);
      if (server_.refuseCount > 0) {
        --server_.refuseCount;
        refuse = server_.refuseStatus;
      }
    }
    auto self = shared_from_this();
    if (refuse != 0) {
      // async_write only refers to the message, so the handler shares ownership to keep it alive
      // until the write ends.
      auto response = std::make_shared<http::response<http::string_body>>(
          static_cast<http::status>(refuse), 11);
      response->body() = "refused";
      response->prepare_payload();
      response->keep_alive(false);
      http::async_write(ws_.next_layer(), *response,
                        [self, response](error_code, std::size_t) { self->drop(); });
      return;
    }
    // The stream keeps this callback, so it must not own the session: that would be a cycle
    // that outlives the server.
    ws_.control_callback([&server = server_](websocket::frame_type kind, beast::string_view) {
      if (kind != websocket::frame_type::ping) return;
      std::lock_guard lock(server.mutex);
      ++server.pings;
    });
    // The upgrade request has already been read from the socket, so it is passed in rather than
    // read again. Only a completed handshake registers the session.
    ws_.async_accept(request_, [self](error_code ec) {
      if (ec) return;
      self->server_.open.insert(self);
      {
        std::lock_guard lock(self->server_.mutex);
        ++self->server_.openCount;
      }
      self->read();
    });
  }

  void read() {
    auto self = shared_from_this();
    ws_.async_read(buffer_, [self](error_code ec, std::size_t) {
      if (ec) {
        self->close();
        return;
      }
      {
        std::lock_guard lock(self->server_.mutex);
        self->server_.received.push_back(beast::buffers_to_string(self->buffer_.data()));
      }
      // Beast appends to the buffer, so without this the next entry in `received` would begin with
      // the old frame.
      self->buffer_.consume(self->buffer_.size());
      self->read();
    });
  }

  void writeNext() {
    auto self = shared_from_this();
    ws_.text(true);
    ws_.async_write(asio::buffer(outbox_.front()), [self](error_code ec, std::size_t) {
      // The write used this string's memory, so it is removed only now. Frames appended to the
      // deque meanwhile do not move it.
      self->outbox_.pop_front();
      if (ec) return;
      if (!self->outbox_.empty()) self->writeNext();
    });
  }

  void close() {
    // Erasing first ensures that a session lowers openCount at most once. The caller's `self`
    // keeps the object alive after the set lets go of it.
    if (server_.open.erase(shared_from_this()) == 0) return;
    drop();
    std::lock_guard lock(server_.mutex);
    --server_.openCount;
  }

  websocket::stream<tcp::socket> ws_;
  Impl& server_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  std::deque<std::string> outbox_;
};

void WsTestServer::Impl::accept() {
  acceptor.async_accept([this](error_code ec, tcp::socket socket) {
    // Closing the acceptor ends the chain here; otherwise each accepted connection arms the next
    // accept.
    if (ec) return;
    std::make_shared<Session>(std::move(socket), *this)->start();
    accept();
  });
}

WsTestServer::WsTestServer() : impl_(std::make_shared<Impl>()) {
  // Port 0 lets the system pick a free port, which can be read back only after bind.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  // Queued before the thread starts, because run() returns at once when the context has no work.
  impl_->accept();
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

WsTestServer::~WsTestServer() {
  // Posted because `open` belongs to the I/O thread. stop() makes run() return even with reads
  // pending, and the join below keeps the raw pointer valid until then.
  asio::post(impl_->io, [impl = impl_.get()] {
    error_code ignored;
    impl->acceptor.close(ignored);
    for (const auto& session : impl->open) session->drop();
    impl->open.clear();
    impl->io.stop();
  });
  impl_->thread.join();
}

std::uint16_t WsTestServer::port() const { return impl_->port; }

std::string WsTestServer::url(const std::string& target) const {
  return "ws://127.0.0.1:" + std::to_string(impl_->port) + target;
}

void WsTestServer::refuseUpgrades(int count, int status) {
  std::lock_guard lock(impl_->mutex);
  impl_->refuseCount = count;
  impl_->refuseStatus = status;
}

void WsTestServer::sendToAll(const std::string& frame) {
  waitUntil([this] { return openConnections() > 0; });  // see dropAll
  // The frame is captured by value, as this call can return before the job runs.
  asio::post(impl_->io, [impl = impl_.get(), frame] {
    for (const auto& session : impl->open) session->send(frame);
  });
}

void WsTestServer::dropAll() {
  // A client's Connect returns once it has read the 101 answer, which can come before this
  // server's accept handler has registered the session: wait for it, or the drop misses it.
  waitUntil([this] { return openConnections() > 0; });
  asio::post(impl_->io, [impl = impl_.get()] {
    for (const auto& session : impl->open) session->drop();
  });
}

std::vector<UpgradeRequest> WsTestServer::upgrades() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->upgrades;
}

std::vector<std::string> WsTestServer::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

std::size_t WsTestServer::openConnections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->openCount;
}

std::size_t WsTestServer::pingsReceived() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pings;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero limit. It runs on the calling thread, about every 5 ms.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tamrok::test
