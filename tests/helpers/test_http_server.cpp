// The only Boost.Beast translation unit of the test helpers: it is slow and memory-hungry to
// compile, so nothing else should include Beast.
#include "helpers/test_http_server.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

namespace tamrok::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Compares lengths first, so the loop can index both views with one counter. The casts to unsigned
// char are needed because std::tolower is undefined for a negative char, which any byte above 127
// may be.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

struct Route {
  std::string method;
  std::string path;
  Handler handler;

  bool matches(const ReceivedRequest& request) const {
    if (method != "*" && method != request.method) return false;
    if (!path.empty() && path.back() == '*') {
      return std::string_view(request.path)
          .starts_with(std::string_view(path).substr(0, path.size() - 1));
    }
    return path == request.path;
  }
};

// HTTP forbids a body on 1xx, 204 and 304 answers, so these get neither body nor length header.
bool statusHasBody(int status) { return status >= 200 && status != 204 && status != 304; }

// Everything the I/O threads share. Lives inside TestHttpServer::Impl.
struct ServerState {
  // Declared first so it is destroyed last: the acceptor and every session refer to it.
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;

  // Guards routes and received, which test threads and I/O threads both use. It is mutable so that
  // the const accessors can lock it.
  mutable std::mutex mutex;
  std::vector<Route> routes;
  std::vector<ReceivedRequest> received;
  std::atomic<std::size_t> accepted{0};

  // Owned here, started by the constructor, joined by stop(); io.stop() makes them return.
  std::vector<std::thread> threads;
  bool stopped = false;

  // Only declared here, because its definition needs Session and Session in turn refers to this
  // struct.
  void accept();
  TestResponse answer(const ReceivedRequest& request);
};

// One accepted connection: reads requests one after the other and answers each in turn.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, ServerState& server)
      : stream_(std::move(socket)), timer_(stream_.get_executor()), server_(server) {}

  void readNext() {
    // A Beast parser handles a single message, so each request gets a new one. buffer_ is kept
    // instead, since it may already hold the first bytes of the next request.
    parser_.emplace();
    // Uploads in tests may be large; the default 8 MB cap would cut them off.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

 private:
  void onRead(beast::error_code ec) {
    if (ec) return;  // closed by the client, or unreadable: the connection ends here
    const auto& message = parser_->get();
    ReceivedRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    // Without a "?" find returns npos and the whole target becomes the path; "/a?b=1" gives "/a".
    request.path = request.target.substr(0, request.target.find('?'));
    for (const auto& field : message) {
      request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    request.body = message.body();
    request.chunked = parser_->chunked();

    const bool clientKeepsAlive = message.keep_alive();
    const TestResponse answer = server_.answer(request);
    // The connection stays open only if the client and the route both want that. It must be set
    // before buildResponse, which writes it into the headers.
    keepAlive_ = clientKeepsAlive && !answer.closeConnection;
    buildResponse(answer, request.method == "HEAD");
    interim_.clear();
    if (answer.interimStatus >= 100 && answer.interimStatus < 200) {
      interim_ =
          "HTTP/1.1 " + std::to_string(answer.interimStatus) + " Interim\r\nX-Interim: yes\r\n\r\n";
    }

    // Waiting on a timer instead of sleeping gives the I/O thread back to other connections in the
    // meantime.
    if (answer.delay.count() > 0) {
      timer_.expires_after(answer.delay);
      timer_.async_wait([self = shared_from_this()](beast::error_code waitError) {
        if (!waitError) self->write();
      });
    } else {
      write();
    }
  }

  void buildResponse(const TestResponse& answer, bool isHead) {
    // Clears headers and body of the previous answer on this connection.
    response_ = {};
    response_.version(11);
    response_.result(static_cast<unsigned>(answer.status));
    // insert adds a field even if the name is already there, so a route can send the same header
    // several times.
    for (const auto& [name, value] : answer.headers) response_.insert(name, value);
    response_.keep_alive(keepAlive_);
    if (!statusHasBody(answer.status)) return;
    if (answer.chunked) {
      response_.chunked(true);
    } else {
      response_.content_length(answer.body.size());
    }
    // A HEAD answer announces the length of the body it does not carry.
    if (!isHead) response_.body() = answer.body;
  }

  void write() {
    // The first pass sends the interim head, whose callback clears interim_ and calls write()
    // again; that second pass finds it empty and sends the real answer. Both texts are members
    // because the asynchronous writes only refer to their memory, which must last until the
    // callback runs.
    if (!interim_.empty()) {
      asio::async_write(stream_, asio::buffer(interim_),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          self->interim_.clear();
                          if (!ec) self->write();
                        });
      return;
    }
    http::async_write(
        stream_, response_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onWrite(ec); });
  }

  void onWrite(beast::error_code ec) {
    if (ec) return;
    if (!keepAlive_) {
      beast::error_code ignored;
      // Shutting down the sending side tells the client that the answer is complete. No further
      // read is started, so the session ends here.
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    readNext();
  }

  // Must be declared before timer_, which is constructed from this stream's executor.
  beast::tcp_stream stream_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
  std::string interim_;  // raw interim head, written before response_
  bool keepAlive_ = true;
  ServerState& server_;
};

void ServerState::accept() {
  // One accept is pending at a time, and each success queues the next. Capturing the bare this
  // pointer works because callbacks run only on threads that stop() joins before the state is
  // destroyed.
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;  // the acceptor was closed
    ++accepted;
    std::make_shared<Session>(std::move(socket), *this)->readNext();
    accept();
  });
}

TestResponse ServerState::answer(const ReceivedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex);
    // Recorded before a route is looked up, so unmatched requests are kept too, and before
    // anything is sent, so a client that has its answer will find its request in requests().
    received.push_back(request);
    // Searching backwards lets the route added last win. The handler is copied out and called
    // after the lock is released, so it may itself call route() or requests(), and a slow one does
    // not block the other thread.
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
      if (it->matches(request)) {
        handler = it->handler;
        break;
      }
    }
  }
  if (!handler) return TestResponse{404, {}, "no route for " + request.method + " " + request.path};
  try {
    // An exception leaving this function would pass through io.run() and end the test process; as
    // a 500 with its text it shows up in the failing test instead.
    return handler(request);
  } catch (const std::exception& e) {
    return TestResponse{500, {}, std::string("test handler threw: ") + e.what()};
  }
}

}  // namespace

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoreCase(key, name)) return value;
  }
  return std::nullopt;
}

// Adds nothing to ServerState; it lets the header name a type while the state itself stays in the
// anonymous namespace.
struct TestHttpServer::Impl : ServerState {};

TestHttpServer::TestHttpServer() : impl_(std::make_unique<Impl>()) {
  // A proxy from the developer's environment would swallow loopback requests; the test server is
  // always reached directly. Set once, before any test starts client threads that read it.
  static std::once_flag bypassProxy;
  std::call_once(bypassProxy, [] {
    const char* existing = std::getenv("no_proxy");
    std::string hosts = existing != nullptr ? std::string(existing) + "," : std::string();
    ::setenv("no_proxy", (hosts + "127.0.0.1,localhost,.localhost").c_str(), 1);
  });
  // Port 0 lets the system pick a free port, so several servers can run side by side. The number
  // is known only after bind.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  // The first accept must be queued before the threads start, because io.run() returns at once
  // when it has no work. The port is stored earlier still and never changes, so it can be read
  // without the lock.
  impl_->accept();
  // Two threads, so one slow handler cannot hold up every other connection.
  for (int i = 0; i < 2; ++i) impl_->threads.emplace_back([io = &impl_->io] { io->run(); });
}

TestHttpServer::~TestHttpServer() { stop(); }

// Callbacks already running finish, those still queued do not run. A handler must not call this,
// since its thread would then wait for itself. The acceptor is closed after the join, when no I/O
// thread can be using it any more.
void TestHttpServer::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  impl_->io.stop();
  for (std::thread& thread : impl_->threads) thread.join();
  impl_->threads.clear();
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
}

std::uint16_t TestHttpServer::port() const { return impl_->port; }

std::string TestHttpServer::url(std::string_view target) const {
  return urlAt("127.0.0.1", target);
}

std::string TestHttpServer::urlAt(std::string_view host, std::string_view target) const {
  return "http://" + std::string(host) + ":" + std::to_string(impl_->port) + std::string(target);
}

void TestHttpServer::route(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.push_back(Route{std::move(method), std::move(path), std::move(handler)});
}

// Wraps the fixed answer in a handler, so both overloads share one lookup path and each request
// gets its own copy.
void TestHttpServer::route(std::string method, std::string path, TestResponse response) {
  route(std::move(method), std::move(path),
        [response = std::move(response)](const ReceivedRequest&) { return response; });
}

std::vector<ReceivedRequest> TestHttpServer::requests() const {
  // Returns a copy, because the I/O threads may append to the vector, and move its elements, as
  // soon as the lock is released.
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

std::vector<ReceivedRequest> TestHttpServer::requestsTo(std::string_view path) const {
  std::vector<ReceivedRequest> out;
  // requests() returns a temporary copy that lives as long as the loop, so its elements can be
  // moved out without touching the server's record.
  for (ReceivedRequest& request : requests()) {
    if (request.path == path) out.push_back(std::move(request));
  }
  return out;
}

std::size_t TestHttpServer::connectionsAccepted() const { return impl_->accepted.load(); }

std::uint16_t closedLoopbackPort() {
  asio::io_context io;
  // This constructor opens, binds and listens, which makes the system assign a port. The
  // io_context is never run, as nothing here is asynchronous.
  tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const std::uint16_t port = probe.local_endpoint().port();
  probe.close();
  return port;
}

}  // namespace tamrok::test
