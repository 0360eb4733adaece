// The realtime side of a session. The client itself arrives with the realtime channel; until
// then every operation here does nothing.
#include "app/app.h"

namespace tamrok {

void App::startHeartbeat() {}
void App::stopHeartbeat() {}
void App::connectWS() {}
void App::disconnectWS() {}
bool App::hasWSClient() const { return false; }
bool App::wsIsConnected() const { return false; }
void App::wsSend(const realtime::Message&) {}

}  // namespace tamrok
