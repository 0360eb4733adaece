#include "realtime/ws_connection.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <optional>
#include <string>
#include <utility>

#include "support/logger.h"

namespace tamrok::realtime {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

using PlainWs = websocket::stream<tcp::socket>;
using TlsWs = websocket::stream<ssl::stream<tcp::socket>>;

std::string lowerFirst(std::string s) {
  // System texts start with a capital ("Connection refused"); errors here read lower case.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Error stepError(const std::string& step, const error_code& ec, bool timedOut, bool closed) {
  if (closed) return Error(step + ": connection closed");
  return Error(step + ": " + (timedOut ? std::string("i/o timeout") : lowerFirst(ec.message())));
}

bool isIPLiteral(const std::string& host) {
  in6_addr buf{};
  return inet_pton(AF_INET, host.c_str(), &buf) == 1 ||
         inet_pton(AF_INET6, host.c_str(), &buf) == 1;
}

std::string joinHostPort(const std::string& host, const std::string& port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

template <class Ws>
class WsConnection final : public Connection {
  static constexpr bool kTls = std::is_same_v<Ws, TlsWs>;

 public:
  WsConnection(WsAddress address, std::optional<ProxyEndpoint> proxy, const DialOptions& options)
      : address_(std::move(address)),
        proxy_(std::move(proxy)),
        timeout_(options.timeout),
        pingInterval_(options.pingInterval),
        maxIncoming_(options.maxIncomingMessage) {}

  Status open() override;
  void run(SendQueue& queue, const MessageHandler& onMessage) override;
  void close() override {
    // Runs on whichever thread is inside the I/O context: the dialing one during open(), the
    // connection's own during run(); before either, at the start of the next one.
    asio::post(ioc_, [this] {
      closed_ = true;
      if (resolver_) resolver_->cancel();
      dropSocket();
    });
  }

 private:
  static std::optional<ssl::context> makeTlsContext() {
    if constexpr (!kTls) {
      return std::nullopt;
    } else {
      std::optional<ssl::context> ctx(std::in_place, ssl::context::tls_client);
      ctx->set_default_verify_paths();
      ctx->set_verify_mode(ssl::verify_peer);
      return ctx;
    }
  }
  Ws makeStream() {
    if constexpr (kTls) {
      return Ws(ioc_, *tls_);
    } else {
      return Ws(ioc_);
    }
  }
  tcp::socket& socket() { return beast::get_lowest_layer(ws_); }

  // Starts one step of open() with `start(handler)` and runs the I/O context until the handler
  // has run; returns the step's own error code. The deadline timer keeps work pending, and it
  // closes the socket when it fires, so every step ends.
  template <class Start>
  error_code wait(Start&& start) {
    bool done = false;
    error_code ec;
    std::forward<Start>(start)([&ec, &done](error_code e, auto&&...) {
      ec = e;
      done = true;
    });
    while (!done) {
      if (ioc_.run_one() == 0) ioc_.restart();
    }
    return ec;
  }
  // A step's outcome: its own error, or that the deadline passed or close() came meanwhile.
  Status stepOutcome(const std::string& step, const error_code& ec) const {
    if (ec || timedOut_ || closed_) return stepError(step, ec, timedOut_, closed_);
    return {};
  }
  // The steps of open(), in order; each fails with its own text.
  Status resolve(tcp::resolver& resolver, const std::string& host, const std::string& port,
                 tcp::resolver::results_type& endpoints);
  Status connect(const tcp::resolver::results_type& endpoints, const std::string& dialName);
  Status tunnel(const std::string& dialName);
  Status handshakeTls();
  Status upgrade();
  void dropSocket() {
    error_code ignored;
    socket().close(ignored);
  }
  void fail();
  void read();
  void pump();
  void armPing();

  const WsAddress address_;
  const std::optional<ProxyEndpoint> proxy_;
  const std::chrono::milliseconds timeout_;

  asio::io_context ioc_;
  std::optional<ssl::context> tls_ = makeTlsContext();
  Ws ws_ = makeStream();
  asio::steady_timer deadline_{ioc_};
  asio::steady_timer pingTimer_{ioc_};
  std::chrono::milliseconds pingInterval_;
  const std::size_t maxIncoming_;
  bool timedOut_ = false;
  // Set by close(); both only touched on the thread inside the I/O context.
  bool closed_ = false;
  tcp::resolver* resolver_ = nullptr;  // during the name lookup of open()

  // Touched only on the thread inside run().
  SendQueue* queue_ = nullptr;
  const MessageHandler* onMessage_ = nullptr;
  beast::flat_buffer readBuffer_;
  std::string outgoing_;  // the frame being written
  bool writing_ = false;  // a data frame or a ping is being written
  bool pingDue_ = false;
  bool stopped_ = false;
};

template <class Ws>
Status WsConnection<Ws>::open() {
  tcp::resolver resolver(ioc_);
  resolver_ = &resolver;
  deadline_.expires_after(timeout_);
  deadline_.async_wait([this, &resolver](error_code ec) {
    if (ec) return;
    timedOut_ = true;
    resolver.cancel();
    dropSocket();
  });
  // Ends the step with the error that fired, and clears the deadline on every way out.
  struct DeadlineGuard {
    WsConnection* self;
    ~DeadlineGuard() {
      self->resolver_ = nullptr;
      self->deadline_.cancel();
      self->ioc_.restart();
      self->ioc_.poll();
    }
  } guard{this};

  const std::string& dialHost = proxy_ ? proxy_->host : address_.host;
  const std::string& dialPort = proxy_ ? proxy_->port : address_.port;
  const std::string dialName =
      proxy_ ? proxy_->display : joinHostPort(address_.host, address_.port);

  tcp::resolver::results_type endpoints;
  if (Status s = resolve(resolver, dialHost, dialPort, endpoints); !s) return s;
  if (Status s = connect(endpoints, dialName); !s) return s;
  if (proxy_) {
    if (Status s = tunnel(dialName); !s) return s;
  }
  if constexpr (kTls) {
    if (Status s = handshakeTls(); !s) return s;
  }
  return upgrade();
}

template <class Ws>
Status WsConnection<Ws>::resolve(tcp::resolver& resolver, const std::string& host,
                                 const std::string& port, tcp::resolver::results_type& endpoints) {
  const error_code ec = wait([&](auto done) {
    resolver.async_resolve(host, port,
                           [&endpoints, done](error_code e, tcp::resolver::results_type r) mutable {
                             endpoints = std::move(r);
                             done(e);
                           });
  });
  return stepOutcome("lookup " + host, ec);
}

template <class Ws>
Status WsConnection<Ws>::connect(const tcp::resolver::results_type& endpoints,
                                 const std::string& dialName) {
  const error_code ec =
      wait([&](auto done) { asio::async_connect(socket(), endpoints, std::move(done)); });
  if (Status s = stepOutcome("dial tcp " + dialName, ec); !s) return s;
  // Messages are small and come in bursts: without this, one sent right after another waits
  // for the service's delayed ACK (40 ms on Linux).
  error_code ignored;
  socket().set_option(tcp::no_delay(true), ignored);
  return {};
}

template <class Ws>
Status WsConnection<Ws>::tunnel(const std::string& dialName) {
  const std::string step = "proxy connect " + dialName;
  std::string authority = joinHostPort(address_.host, address_.port);
  http::request<http::empty_body> req{http::verb::connect, authority, 11};
  req.set(http::field::host, authority);
  if (!proxy_->authorization.empty()) {
    req.set(http::field::proxy_authorization, proxy_->authorization);
  }
  error_code ec = wait([&](auto done) { http::async_write(socket(), req, std::move(done)); });
  if (Status s = stepOutcome(step, ec); !s) return s;

  beast::flat_buffer buffer;
  http::response_parser<http::empty_body> parser;
  parser.skip(true);  // an answer to CONNECT has no body: the tunnel starts after the head
  ec = wait([&](auto done) { http::async_read_header(socket(), buffer, parser, std::move(done)); });
  if (Status s = stepOutcome(step, ec); !s) return s;
  const auto status = parser.get().result_int();
  if (status != 200) return Error(step + ": proxy answered " + std::to_string(status));
  return {};
}

template <class Ws>
Status WsConnection<Ws>::handshakeTls() {
  if constexpr (kTls) {
    auto& tlsStream = ws_.next_layer();
    if (!isIPLiteral(address_.host) &&
        !SSL_set_tlsext_host_name(tlsStream.native_handle(), address_.host.c_str())) {
      return Error("tls handshake: cannot set the server name");
    }
    tlsStream.set_verify_callback(ssl::host_name_verification(address_.host));
    const error_code ec = wait(
        [&](auto done) { tlsStream.async_handshake(ssl::stream_base::client, std::move(done)); });
    return stepOutcome("tls handshake", ec);
  } else {
    return {};
  }
}

template <class Ws>
Status WsConnection<Ws>::upgrade() {
  // One frame per message, no compression (off by default). What arrives is bounded, so
  // whatever answers at the realtime address cannot grow the process's memory without limit.
  ws_.auto_fragment(false);
  ws_.read_message_max(maxIncoming_);
  websocket::response_type response;
  const error_code ec = wait([&](auto done) {
    ws_.async_handshake(response, address_.hostHeader, address_.target(), std::move(done));
  });
  if (ec == websocket::error::upgrade_declined && !timedOut_ && !closed_) {
    return Error("websocket handshake: bad handshake (http status " +
                 std::to_string(response.result_int()) + ")");
  }
  return stepOutcome("websocket handshake", ec);
}

template <class Ws>
void WsConnection<Ws>::run(SendQueue& queue, const MessageHandler& onMessage) {
  queue_ = &queue;
  onMessage_ = &onMessage;
  ioc_.restart();
  queue.setWaker([this] { asio::post(ioc_, [this] { pump(); }); });
  armPing();
  read();
  pump();  // what was queued while no connection was up goes out first
  ioc_.run();
  queue.clearWaker();
}

template <class Ws>
void WsConnection<Ws>::fail() {
  if (stopped_) return;
  stopped_ = true;
  queue_->clearWaker();
  pingTimer_.cancel();
  dropSocket();
}

template <class Ws>
void WsConnection<Ws>::read() {
  ws_.async_read(readBuffer_, [this](error_code ec, std::size_t) {
    if (ec) {
      if (ec == websocket::error::message_too_big) {
        log::warn("ws message too large, dropping the connection",
                  {{"limit_bytes", std::to_string(maxIncoming_)}});
      }
      fail();
      return;
    }
    auto data = readBuffer_.cdata();
    (*onMessage_)(std::string_view(static_cast<const char*>(data.data()), data.size()));
    readBuffer_.consume(readBuffer_.size());
    read();
  });
}

template <class Ws>
void WsConnection<Ws>::pump() {
  if (stopped_ || writing_) return;
  if (pingDue_) {
    pingDue_ = false;
    writing_ = true;
    ws_.async_ping({}, [this](error_code) {
      writing_ = false;
      pump();
    });
    return;
  }
  auto next = queue_->pop();
  if (!next) return;
  outgoing_ = std::move(*next);
  writing_ = true;
  ws_.text(true);
  ws_.async_write(asio::buffer(outgoing_), [this](error_code, std::size_t) {
    writing_ = false;  // a failed write loses its message; the read side notices the loss
    pump();
  });
}

template <class Ws>
void WsConnection<Ws>::armPing() {
  pingTimer_.expires_after(pingInterval_);
  pingTimer_.async_wait([this](error_code ec) {
    if (ec || stopped_) return;
    pingDue_ = true;
    pump();
    armPing();
  });
}

}  // namespace

Result<std::unique_ptr<Connection>> prepareConnection(const WsAddress& address,
                                                      const DialOptions& options) {
  auto proxy = proxyFor(address, options.proxy);
  if (!proxy) return proxy.takeError();
  std::unique_ptr<Connection> connection;
  if (address.secure) {
    connection = std::make_unique<WsConnection<TlsWs>>(address, *proxy, options);
  } else {
    connection = std::make_unique<WsConnection<PlainWs>>(address, *proxy, options);
  }
  return connection;
}

Result<std::unique_ptr<Connection>> dial(const WsAddress& address, const DialOptions& options) {
  auto connection = prepareConnection(address, options);
  if (!connection) return connection.takeError();
  if (Status opened = (*connection)->open(); !opened) return opened.takeError();
  return connection;
}

}  // namespace tamrok::realtime
