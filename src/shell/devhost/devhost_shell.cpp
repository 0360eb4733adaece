#include "shell/devhost/devhost_shell.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <variant>

#include "app/app.h"
#include "app/staged_paths.h"
#include "shell/bridge_call.h"
#include "shell/bridge_protocol.h"
#include "shell/devhost/access_token.h"
#include "shell/devhost/devhost_server.h"
#include "shell/devhost/page_routes.h"
#include "shell/devhost/runtime_script.h"

namespace tamrok::shell::devhost {
namespace {

constexpr std::string_view kQueueDialog = "devhost.queueDialog";
constexpr std::string_view kDropFiles = "devhost.dropFiles";
constexpr std::string_view kSendPaths = "devhost.sendPaths";
constexpr std::string_view kOpenURLEvent = "devhost.openURL";
constexpr std::string_view kShowInFolderEvent = "devhost.showInFolder";

bool isArrayOfStrings(const json::Value& v) {
  if (!v.is_array()) return false;
  for (const auto& item : v) {
    if (!item.is_string()) return false;
  }
  return true;
}

}  // namespace

DevhostOptions optionsFromEnvironment(const RandomSource& random) {
  DevhostOptions options;
  if (const char* text = std::getenv("TAMROK_DEVHOST_PORT"); text != nullptr && *text != '\0') {
    std::string_view port(text);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || end != port.data() + port.size() || value > 65535) {
      throw std::invalid_argument(
          fmt::format("TAMROK_DEVHOST_PORT is not a port number: {}", port));
    }
    options.port = static_cast<std::uint16_t>(value);
  }
  if (const char* token = std::getenv("TAMROK_DEVHOST_TOKEN")) options.token = token;
  if (!options.token.empty() && tokenLength(options.token) < kMinTokenLength) {
    throw RefusedSetting(
        fmt::format("TAMROK_DEVHOST_TOKEN must be at least {} characters", kMinTokenLength));
  }
  if (options.token.empty()) {
    Result<std::string> made = randomToken(random);
    if (!made) throw std::runtime_error(made.error().text);
    options.token = std::move(*made);
  }
  return options;
}

DevhostShell::DevhostShell(App& app, DevhostOptions options)
    : app_(app),
      requestedPort_(options.port),
      token_(std::move(options.token)),
      routes_(std::make_shared<PageRoutes>(token_, [&app] { return app.GetConfig().Theme; })) {
  server_ = std::make_unique<DevhostServer>(ServerHooks{
      [routes = routes_](const RequestHead& request) { return routes->route(request); },
      [this](ClientId client, std::string text) { onFrame(client, std::move(text)); },
      [this](std::size_t bytes) { backlog_.add(bytes); },
      [this](std::size_t bytes) { backlog_.release(bytes); },
  });
}

DevhostShell::~DevhostShell() {
  stop();
  server_->stop();
  calls_.joinAll();
}

Status DevhostShell::run() {
  app_.startup(*this);
  {
    std::lock_guard lock(stateMutex_);
    if (stopRequested_) return {};
  }
  auto bound = server_->listen(requestedPort_);
  if (!bound) return bound.takeError();
  {
    std::lock_guard lock(stateMutex_);
    port_ = bound.value();
  }
  routes_->setPort(bound.value());
  // Tests wait for this exact line; one write so it never interleaves with a log line.
  fmt::print(stdout, "devhost listening on http://127.0.0.1:{}/?token={}\n", bound.value(), token_);
  std::fflush(stdout);
  server_->start();
  {
    std::unique_lock lock(stateMutex_);
    stopCv_.wait(lock, [this] { return stopRequested_; });
  }
  server_->stop();
  return {};
}

bool DevhostShell::finishCalls(std::chrono::milliseconds limit) {
  server_->stop();  // already stopped after run(); no new call can start
  return calls_.joinAllFor(limit);
}

void DevhostShell::stop() {
  {
    std::lock_guard lock(stateMutex_);
    stopRequested_ = true;
  }
  stopCv_.notify_all();
  backlog_.stop();  // nobody will drain it any more
}

std::uint16_t DevhostShell::port() const {
  std::lock_guard lock(stateMutex_);
  return port_;
}

void DevhostShell::emitEvent(records::PageEvent event) {
  std::string object = eventObject(event.name, event.payload);
  // Back-pressure: a thread that produces events faster than the page takes them (a realtime
  // read thread in a flood) waits here, and its connection stops reading meanwhile. The io
  // thread is the one that drains, so it never waits.
  if (!server_->onIoThread()) backlog_.waitForRoom();
  backlog_.add(object.size());
  // Only the emitter that finds the queue empty schedules a drain; the rest ride along in it,
  // which is what batches a burst into few frames.
  if (events_.pushObject(std::move(object), event.progress))
    server_->post([this] { scheduleFlush(); });
}

Result<DialogChoice> DevhostShell::showDialog(const DialogRequest& request) {
  return dialogs_.pop(request.kind);
}

void DevhostShell::openInBrowserImpl(const std::string& url) {
  emitEvent({std::string(kOpenURLEvent), json::Value(url), std::nullopt});
}

Status DevhostShell::showInFolder(const std::string& path) {
  emitEvent({std::string(kShowInFolderEvent), json::Value(path), std::nullopt});
  return {};
}

void DevhostShell::onFrame(ClientId client, std::string text) {
  auto parsed = parseCallFrame(text);
  if (auto* rejected = std::get_if<RejectedFrame>(&parsed)) {
    return answer(client, errorFrame(rejected->id, rejected->error));
  }
  auto& call = std::get<BridgeCall>(parsed);
  if (auto frame = runControl(call)) return answer(client, std::move(*frame));

  json::Value id = call.id;
  bool started = calls_.start(
      [this, client, call = std::move(call)]() mutable { runCall(client, std::move(call)); });
  if (!started) answer(client, errorFrame(id, "devhost is stopping"));
}

std::optional<std::string> DevhostShell::runControl(const BridgeCall& call) {
  if (call.method == kQueueDialog) {
    if (call.args.size() != 1) {
      return errorFrame(
          call.id, fmt::format("{}: expected 1 argument, got {}", kQueueDialog, call.args.size()));
    }
    if (auto pushed = dialogs_.push(call.args[0]); !pushed) {
      return errorFrame(call.id, pushed.error().text);
    }
    return resultFrame(call.id, nullptr);
  }
  if (call.method == kDropFiles) {
    if (call.args.size() != 1) {
      return errorFrame(
          call.id, fmt::format("{}: expected 1 argument, got {}", kDropFiles, call.args.size()));
    }
    if (!isArrayOfStrings(call.args[0])) {
      return errorFrame(call.id,
                        fmt::format("{}: argument 1 must be an array of strings", kDropFiles));
    }
    // As an event, so a drop keeps its place among the other events and reaches every page.
    emitEvent({std::string(kFileDropEvent), call.args[0], std::nullopt});
    return resultFrame(call.id, nullptr);
  }
  if (call.method == kSendPaths) {
    if (call.args.size() != 1) {
      return errorFrame(
          call.id, fmt::format("{}: expected 1 argument, got {}", kSendPaths, call.args.size()));
    }
    if (!isArrayOfStrings(call.args[0])) {
      return errorFrame(call.id,
                        fmt::format("{}: argument 1 must be an array of strings", kSendPaths));
    }
    // As a second start of the window in this working folder would hand them over.
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    auto handover = stageHandedPaths(
        app_.stagedPaths(),
        absolutePaths(call.args[0].get<std::vector<std::string>>(), ec ? "/" : here));
    emitEvent(sendPathsEvent(handover));
    return resultFrame(call.id, nullptr);
  }
  return std::nullopt;
}

void DevhostShell::runCall(ClientId client, BridgeCall call) {
  std::string frame = answerCall(app_, call);
  server_->post(
      [this, client, frame = std::move(frame)]() mutable { answer(client, std::move(frame)); });
}

void DevhostShell::answer(ClientId client, std::string frame) {
  // Events emitted before the answer was ready go out before it, so a page that sees the
  // answer has also seen what the operation emitted on its way.
  flushEvents();
  server_->sendFrame(client, std::move(frame));
}

void DevhostShell::scheduleFlush() {
  if (flushWaiting_) return;
  const auto since = std::chrono::steady_clock::now() - lastFlush_;
  if (since >= kFlushEvery) return flushEvents();
  flushWaiting_ = true;
  server_->runAfter(std::chrono::ceil<std::chrono::milliseconds>(kFlushEvery - since), [this] {
    flushWaiting_ = false;
    flushEvents();
  });
}

void DevhostShell::flushEvents() {
  lastFlush_ = std::chrono::steady_clock::now();
  while (auto batch = events_.takeBatch(EventQueue::kMaxEventsPerFrame)) {
    // batch->bytes is exactly what emitEvent() added for the entries that left the queue. The
    // frame is counted again, per client, while it waits in the outboxes, so it is broadcast
    // before the entries are let go.
    std::size_t entries = batch->bytes;
    server_->broadcastFrame(std::move(batch->frame));
    backlog_.release(entries);
    if (!batch->more) break;
  }
}

}  // namespace tamrok::shell::devhost
