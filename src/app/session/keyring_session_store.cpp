// The product's SessionStore: each call goes straight to the password store on the session bus.
#include "app/session/session_store.h"

namespace tamrok {
namespace {

class KeyringSessionStore final : public SessionStore {
 public:
  bool available() override { return keyring::sessionStoreAvailable(); }
  Status keep(const std::string& apiBaseURL, const keyring::StoredSession& session) override {
    return keyring::storeSession(apiBaseURL, session);
  }
  Result<std::optional<keyring::StoredSession>> load(const std::string& apiBaseURL) override {
    return keyring::loadSession(apiBaseURL);
  }
  Status erase(const std::string& apiBaseURL) override { return keyring::eraseSession(apiBaseURL); }
};

}  // namespace

std::unique_ptr<SessionStore> makeKeyringSessionStore() {
  return std::make_unique<KeyringSessionStore>();
}

}  // namespace tamrok
