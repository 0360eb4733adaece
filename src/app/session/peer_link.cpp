// The realtime side of a session: the client made at sign-in, stopped at sign-out and at the
// end of the process, and the path of its events to the page.
//
// One client serves one sign-in. A new sign-in stops the previous client (and waits for its
// threads) before the new one connects, so two clients never run at once and the old one's
// "ws-disconnected" reaches the page before the new one's "ws-connected".
#include <utility>

#include "app/app.h"
#include "realtime/dispatch.h"
#include "realtime/message_codec.h"
#include "realtime/ws_client.h"
#include "support/logger.h"

namespace tamrok {

std::string App::startedWSURL() const {
  std::lock_guard lock(startMutex_);
  return started_ ? wsURL_ : std::string();
}

void App::startHeartbeat() {
  if (session().userID.empty()) return;
  // The first attempt runs here, so sign-in returns only after it has ended. Nothing else
  // needs a thread of its own: the client's threads live from connect to stopHeartbeat.
  connectWS();
}

void App::stopHeartbeat() {
  std::shared_ptr<realtime::WSClient> client;
  {
    std::lock_guard lock(wsMutex_);
    client = wsClient_;  // stays in place: the stopped client of the last sign-in
  }
  if (client) client->stopAndJoin();
}

void App::connectWS() {
  Session s = session();
  std::string url = startedWSURL();
  if (url.empty() || s.accessToken.empty() || s.userID.empty()) return;

  std::shared_ptr<realtime::WSClient> previous;
  realtime::WSClient::Config config;
  {
    std::lock_guard lock(wsMutex_);
    if (wsClosed_) return;  // the process is ending
    previous = wsClient_;
    config.backoffUnit = wsBackoffUnit_;
  }
  if (previous) previous->stopAndJoin();

  config.url = std::move(url);
  config.token = std::move(s.accessToken);
  config.userID = std::move(s.userID);
  auto client = std::make_shared<realtime::WSClient>(
      std::move(config), pageEvents_, [this](std::string_view bytes) { handleMessage(bytes); });
  {
    std::lock_guard lock(wsMutex_);
    // Tested again where the client is published: shutdown() either sees this client and
    // stops it (Connect then fails or its dial is cut), or it came first and this one is
    // dropped unconnected.
    if (wsClosed_) return;
    wsClient_ = client;
  }
  previous.reset();
  // A failed first attempt is not retried: reconnection follows only a connection that was up.
  if (Status status = client->Connect(); !status) {
    log::warn("ws connect failed", {{"error", status.error().text}});
  }
}

void App::shutdown() {
  std::shared_ptr<realtime::WSClient> client;
  {
    std::lock_guard lock(wsMutex_);
    wsClosed_ = true;
    client = wsClient_;
  }
  // Joined here, so no thread of it emits into the shell once the shell goes. A sign-in that
  // is replacing this client joins it too; both end when the client is stopped.
  if (client) client->stopAndJoin();
  // Downloads still running are paused, as at sign-out: each keeps its partial file and
  // continues after the next start (ResumeDownload). Their calls end within the grace.
  transfers_.pauseAllDownloads();
  // The end of the run: what changed in the user's receives is written now, with how far each
  // download came (written again once the paused calls have returned, if they do in time).
  ledgerPump_.saveNow(/*withProgress=*/true);
}

void App::disconnectWS() {
  std::shared_ptr<realtime::WSClient> client;
  {
    std::lock_guard lock(wsMutex_);
    client = wsClient_;
  }
  if (client) client->Disconnect();
}

bool App::hasWSClient() const {
  std::lock_guard lock(wsMutex_);
  return wsClient_ != nullptr;
}

bool App::wsIsConnected() const {
  std::shared_ptr<realtime::WSClient> client;
  {
    std::lock_guard lock(wsMutex_);
    client = wsClient_;
  }
  return client && client->IsConnected();
}

void App::wsSend(const realtime::Message& message) {
  std::shared_ptr<realtime::WSClient> client;
  {
    std::lock_guard lock(wsMutex_);
    client = wsClient_;
  }
  if (client) client->Send(message);
}

void App::setWSBackoffUnitForTesting(std::chrono::milliseconds unit) {
  std::lock_guard lock(wsMutex_);
  wsBackoffUnit_ = unit;
}

void App::handleMessage(std::string_view bytes) {
  realtime::handleMessage(bytes, pageEvents_);
  if (std::optional<realtime::DecodedMessage> decoded = realtime::decodeMessage(bytes)) {
    transfers_.peerMessage(decoded->message.Type, decoded->message.From, decoded->payload);
  }
}

}  // namespace tamrok
