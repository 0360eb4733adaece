#pragma once
// Keeps a signed-in session in the desktop's password store (the Secret Service on the session
// bus: GNOME Keyring, KWallet's bridge, KeePassXC) when the user asked to stay signed in. One
// item per service address: the address is an attribute of the item, so a start against another
// address never finds, and never sends, a session issued elsewhere.
//
// Not responsible for deciding when to keep or forget a session (App's session code does), and
// never writes a file of its own. Every call blocks on the session bus; callable from any
// thread. The secret is the session as a small JSON object; nothing of it is logged.

#include <optional>
#include <string>

#include "support/result.h"

namespace tamrok::keyring {

struct StoredSession {
  std::string userID;
  std::string accessToken;
  std::string refreshToken;
};

// True when a password store answers on the session bus (one the bus starts on demand counts)
// and has a default keyring to keep the session in.
bool sessionStoreAvailable();

Status storeSession(const std::string& apiBaseURL, const StoredSession& session);
// No value when nothing is kept for that address (or what is kept cannot be read back).
Result<std::optional<StoredSession>> loadSession(const std::string& apiBaseURL);
// Succeeds when nothing was kept.
Status eraseSession(const std::string& apiBaseURL);

}  // namespace tamrok::keyring
