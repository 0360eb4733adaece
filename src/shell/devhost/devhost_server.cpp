// The only translation unit that includes Boost.Beast (it is slow and memory-hungry to
// compile); everything the devhost decides is in plain C++ files beside it.
#include "shell/devhost/devhost_server.h"

#include <fmt/format.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

namespace tamrok::shell::devhost {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr const char* kServerName = "tamrok-devhost";
// The page asks for little: a request larger than this is not one of ours.
constexpr std::uint64_t kMaxRequestBody = 64 * 1024;
// An idle keep-alive HTTP connection (or one that stalls mid-request) is closed after this.
constexpr std::chrono::seconds kHttpIdleLimit{30};

class HttpSession;
class BridgeSession;

// State shared by the listener and the sessions; touched only on the io thread.
struct ServerCore {
  explicit ServerCore(ServerHooks h) : hooks(std::move(h)) {}

  ServerHooks hooks;
  net::io_context ioc{1};
  // Keeps ioc.run() going while nothing is pending (between start() and stop()).
  net::executor_work_guard<net::io_context::executor_type> work = net::make_work_guard(ioc);
  tcp::acceptor acceptor{ioc};
  net::steady_timer delayed{ioc};  // runAfter()'s one waiting task

  // Registries for stop() and for addressing frames. Entries are removed by the sessions'
  // own completion handlers, never by their destructors: those may run while the io_context
  // is being torn down.
  std::uint64_t nextHttp = 1;
  std::unordered_map<std::uint64_t, std::weak_ptr<HttpSession>> httpSessions;
  ClientId nextClient = 1;
  std::unordered_map<ClientId, std::weak_ptr<BridgeSession>> bridges;

  void doAccept();
  void closeAll();
};

std::string_view toStd(beast::string_view s) { return {s.data(), s.size()}; }

// One bridge client: its socket, its read buffer and the frames waiting to be written. Does not
// interpret frames; it hands each to the onFrame hook.
class BridgeSession : public std::enable_shared_from_this<BridgeSession> {
 public:
  BridgeSession(tcp::socket socket, ServerCore& core, ClientId id)
      : ws_(std::move(socket)), core_(core), id_(id) {}

  template <class Request>
  void start(const Request& request) {
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    // Pings keep a page that only listens from being taken for a dead peer.
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, kServerName); }));
    core_.bridges[id_] = weak_from_this();
    ws_.async_accept(request,
                     beast::bind_front_handler(&BridgeSession::onAccept, shared_from_this()));
  }

  void send(std::shared_ptr<const std::string> frame) {
    if (!open_) return;  // frames before the handshake would be written into it
    queuedBytes_ += frame->size();
    if (core_.hooks.onQueued) core_.hooks.onQueued(frame->size());
    outbox_.push_back(std::move(frame));
    if (outbox_.size() == 1) doWrite();
  }

  void close() { beast::get_lowest_layer(ws_).close(); }

 private:
  void onAccept(beast::error_code ec) {
    if (ec) return finish();
    open_ = true;
    doRead();
  }

  void doRead() {
    ws_.async_read(buffer_, beast::bind_front_handler(&BridgeSession::onRead, shared_from_this()));
  }

  void onRead(beast::error_code ec, std::size_t) {
    if (ec) return finish();
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    core_.hooks.onFrame(id_, std::move(text));
    doRead();
  }

  void doWrite() {
    ws_.text(true);
    ws_.async_write(net::buffer(*outbox_.front()),
                    beast::bind_front_handler(&BridgeSession::onWrite, shared_from_this()));
  }

  void onWrite(beast::error_code ec, std::size_t) {
    if (ec) return finish();
    if (!open_) return;  // finish() has already given up the whole outbox
    std::size_t written = outbox_.front()->size();
    outbox_.pop_front();
    queuedBytes_ -= written;
    if (core_.hooks.onSent) core_.hooks.onSent(written);
    if (!outbox_.empty()) doWrite();
  }

  // The outbox is left alone: a write in flight still reads its front frame. What it holds
  // will never reach the page, so it no longer counts as waiting for it.
  void finish() {
    open_ = false;
    core_.bridges.erase(id_);
    if (queuedBytes_ > 0 && core_.hooks.onSent) core_.hooks.onSent(queuedBytes_);
    queuedBytes_ = 0;
  }

  websocket::stream<beast::tcp_stream> ws_;
  ServerCore& core_;
  const ClientId id_;
  beast::flat_buffer buffer_;
  std::deque<std::shared_ptr<const std::string>> outbox_;  // front is being written
  std::size_t queuedBytes_ = 0;                            // in outbox_, reported by onQueued
  bool open_ = false;                                      // handshake done, not failed since
};

// One HTTP connection: reads requests, answers them as ServerHooks::route says, and hands its
// socket to a BridgeSession on an accepted upgrade.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, ServerCore& core, std::uint64_t key)
      : stream_(std::move(socket)), core_(core), key_(key) {}

  void start() { doRead(); }

  void close() { stream_.close(); }

 private:
  void doRead() {
    parser_.emplace();
    parser_->body_limit(kMaxRequestBody);
    stream_.expires_after(kHttpIdleLimit);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
  }

  void onRead(beast::error_code ec, std::size_t) {
    if (ec) return finish();  // end of stream, time limit, stop(), or a broken request
    auto request = parser_->release();
    bool upgrade = websocket::is_upgrade(request);
    RequestHead head;
    head.target = toStd(request.target());
    head.readOnly = request.method() == http::verb::get || request.method() == http::verb::head;
    head.wantsWebSocket = upgrade;
    for (const auto& field : request) {
      if (field.name() == http::field::host) head.hosts.push_back(toStd(field.value()));
      if (field.name() == http::field::origin) head.origins.push_back(toStd(field.value()));
    }
    Route route = core_.hooks.route(head);
    if (route.openBridge) {
      finish();
      stream_.expires_never();
      auto bridge =
          std::make_shared<BridgeSession>(stream_.release_socket(), core_, core_.nextClient++);
      bridge->start(request);
      return;
    }
    reply(request, std::move(route.answer), upgrade);
  }

  template <class Request>
  void reply(const Request& request, HttpAnswer answer, bool refusedUpgrade) {
    auto res = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(answer.status), request.version());
    res->set(http::field::server, kServerName);
    res->set(http::field::content_type, answer.contentType);
    if (answer.noStore) res->set(http::field::cache_control, "no-store");
    res->keep_alive(request.keep_alive() && !refusedUpgrade);
    res->body() = std::move(answer.body);
    res->prepare_payload();
    if (request.method() == http::verb::head) res->body().clear();  // Content-Length stays
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                        self->onWrite(ec, res->need_eof());
                      });
  }

  void onWrite(beast::error_code ec, bool close) {
    if (ec) return finish();
    if (close) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return finish();
    }
    doRead();
  }

  void finish() { core_.httpSessions.erase(key_); }

  beast::tcp_stream stream_;
  ServerCore& core_;
  const std::uint64_t key_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;  // one per request
};

void ServerCore::doAccept() {
  acceptor.async_accept(ioc, [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      // Frames are small and often follow one another (events, then the answer): with Nagle's
      // algorithm the later ones wait for the peer's delayed ACK, 40 ms on Linux.
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      std::uint64_t key = nextHttp++;
      auto session = std::make_shared<HttpSession>(std::move(socket), *this, key);
      httpSessions[key] = session;
      session->start();
    }
    doAccept();
  });
}

void ServerCore::closeAll() {
  beast::error_code ignored;
  acceptor.close(ignored);
  delayed.cancel();
  // close() only queues completions, so the maps are not changed under the loops.
  for (auto& [key, weak] : httpSessions) {
    if (auto session = weak.lock()) session->close();
  }
  for (auto& [id, weak] : bridges) {
    if (auto session = weak.lock()) session->close();
  }
}

}  // namespace

struct DevhostServer::Impl : ServerCore {
  using ServerCore::ServerCore;
  std::mutex lifecycleMutex;                  // start() against stop()
  std::thread ioThread;                       // started by start(), joined by stop(); runs ioc
  std::atomic<std::thread::id> ioThreadId{};  // set by the io thread itself
};

DevhostServer::DevhostServer(ServerHooks hooks) : impl_(std::make_unique<Impl>(std::move(hooks))) {}

DevhostServer::~DevhostServer() { stop(); }

Result<std::uint16_t> DevhostServer::listen(std::uint16_t port) {
  tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
  auto fail = [&](std::string_view step, const beast::error_code& ec) -> Result<std::uint16_t> {
    return Error(fmt::format("cannot listen on 127.0.0.1:{}: {}: {}", port, step, ec.message()));
  };
  beast::error_code ec;
  auto& acceptor = impl_->acceptor;
  if (acceptor.open(endpoint.protocol(), ec); ec) return fail("open", ec);
  if (acceptor.set_option(net::socket_base::reuse_address(true), ec); ec) return fail("option", ec);
  if (acceptor.bind(endpoint, ec); ec) return fail("bind", ec);
  if (acceptor.listen(net::socket_base::max_listen_connections, ec); ec) return fail("listen", ec);
  auto local = acceptor.local_endpoint(ec);
  if (ec) return fail("address", ec);
  return local.port();
}

void DevhostServer::start() {
  std::lock_guard lock(impl_->lifecycleMutex);
  if (impl_->ioThread.joinable() || !impl_->acceptor.is_open()) return;
  impl_->doAccept();
  impl_->ioThread = std::thread([this] {
    impl_->ioThreadId = std::this_thread::get_id();
    impl_->ioc.run();
  });
}

bool DevhostServer::onIoThread() const { return impl_->ioThreadId == std::this_thread::get_id(); }

void DevhostServer::post(std::function<void()> task) { net::post(impl_->ioc, std::move(task)); }

void DevhostServer::runAfter(std::chrono::milliseconds delay, std::function<void()> task) {
  // Re-arming cancels the wait under way, whose handler then sees operation_aborted.
  impl_->delayed.expires_after(delay);
  impl_->delayed.async_wait([task = std::move(task)](const beast::error_code& ec) {
    if (!ec) task();
  });
}

void DevhostServer::sendFrame(ClientId client, std::string frame) {
  auto it = impl_->bridges.find(client);
  if (it == impl_->bridges.end()) return;
  if (auto session = it->second.lock()) {
    session->send(std::make_shared<const std::string>(std::move(frame)));
  }
}

void DevhostServer::broadcastFrame(std::string frame) {
  auto shared = std::make_shared<const std::string>(std::move(frame));
  for (auto& [id, weak] : impl_->bridges) {
    if (auto session = weak.lock()) session->send(shared);
  }
}

void DevhostServer::stop() {
  std::lock_guard lock(impl_->lifecycleMutex);
  if (!impl_->ioThread.joinable()) {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    return;
  }
  // Completions of the closed sockets are not waited for: the sessions they hold are released
  // when the io_context is destroyed with this object.
  net::post(impl_->ioc, [core = static_cast<ServerCore*>(impl_.get())] {
    core->closeAll();
    core->ioc.stop();
  });
  impl_->ioThread.join();
}

}  // namespace tamrok::shell::devhost
