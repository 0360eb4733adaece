#pragma once
// Where a session the user asked to keep waits between two starts of the process, one per
// service address. The product's store is the desktop's password store (keyring/); tests give
// App one of their own. Not responsible for deciding when to keep, load or forget a session:
// App's session code does that. Implementations are callable from any thread.

#include <memory>
#include <optional>
#include <string>

#include "keyring/session_keyring.h"
#include "support/result.h"

namespace tamrok {

class SessionStore {
 public:
  virtual ~SessionStore() = default;
  virtual bool available() = 0;
  virtual Status keep(const std::string& apiBaseURL, const keyring::StoredSession& session) = 0;
  // No value when nothing is kept for that address.
  virtual Result<std::optional<keyring::StoredSession>> load(const std::string& apiBaseURL) = 0;
  // Succeeds when nothing was kept.
  virtual Status erase(const std::string& apiBaseURL) = 0;
};

// The desktop's password store (the Secret Service on the session bus).
std::unique_ptr<SessionStore> makeKeyringSessionStore();

}  // namespace tamrok
