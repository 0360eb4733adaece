// A session that outlives the process when the user asks for it, and the end of a session the
// service no longer honours. What is kept lives in the SessionStore (the desktop's password
// store), under the service address it was issued for; nothing of it is logged.
#include <string>

#include "app/app.h"
#include "records/page_event.h"
#include "support/logger.h"

namespace tamrok {
namespace {

const Error kNotAuthenticated("not authenticated");

}  // namespace

void App::setSessionStoreForTesting(std::unique_ptr<SessionStore> store) {
  sessionStore_ = std::move(store);
}

bool App::SessionStoreAvailable() { return sessionStore_->available(); }

Status App::KeepSession(bool keep) {
  const Session current = session();
  if (current.userID.empty()) return kNotAuthenticated;
  waitUntilStarted();
  if (!keep) {
    Status erased = sessionStore_->erase(apiBaseURL_);
    // Without a password store nothing can be kept there, so there is nothing to forget.
    if (!erased && !sessionStore_->available()) return {};
    if (erased) log::info("kept session forgotten");
    return erased;
  }
  Status stored = sessionStore_->keep(
      apiBaseURL_,
      keyring::StoredSession{current.userID, current.accessToken, current.refreshToken});
  if (stored) log::info("session kept for the next start", {{"user_id", current.userID}});
  return stored;
}

Result<std::optional<records::LoginResult>> App::RestoreSession() {
  waitUntilStarted();
  Result<std::optional<keyring::StoredSession>> loaded = sessionStore_->load(apiBaseURL_);
  if (!loaded) {
    log::warn("kept session could not be read", {{"error", loaded.error().text}});
    return std::optional<records::LoginResult>();
  }
  if (!*loaded) return std::optional<records::LoginResult>();
  const keyring::StoredSession kept = std::move(**loaded);
  {
    std::lock_guard lock(sessionMutex_);
    session_ = Session{kept.userID, kept.accessToken, kept.refreshToken};
    restoringToken_ = kept.accessToken;
  }
  Result<records::User> profile = GetCurrentUser();
  {
    std::lock_guard lock(sessionMutex_);
    restoringToken_.clear();
  }
  // A refusal has ended the session already (sessionRefused) and forgotten what was kept.
  if (session().accessToken != kept.accessToken) return std::optional<records::LoginResult>();
  log::info("kept session restored",
            {{"user_id", kept.userID}, {"confirmed", profile ? "yes" : "no"}});

  records::LoginResult result{kept.userID, "", "", "", kept.accessToken, kept.refreshToken};
  if (profile) {
    result.Username = profile->Username;
    result.Email = profile->Email;
    result.AvatarURL = profile->AvatarURL.value_or("");
  } else {
    // Out of reach (or failing) is not a refusal: the session stays as it was kept.
    log::warn("kept session not confirmed, used as kept", {{"error", profile.error().text}});
  }
  startHeartbeat();
  return std::optional<records::LoginResult>(std::move(result));
}

void App::forgetKeptSession() {
  waitUntilStarted();
  if (Status erased = sessionStore_->erase(apiBaseURL_); !erased) {
    log::warn("kept session could not be forgotten", {{"error", erased.error().text}});
  }
}

void App::sessionRefused(const std::string& token) {
  bool announce = false;
  {
    std::lock_guard lock(sessionMutex_);
    // Already ended, or the answer is about an earlier session than the current one: the
    // session ends once, and a newer sign-in is left alone.
    if (session_.accessToken.empty() || session_.accessToken != token) return;
    announce = restoringToken_ != token;
    session_ = Session{};
  }
  log::info("session ended by the service");
  // Nothing sent from here on carries the refused token, so no request fails the same way again.
  stopHeartbeat();
  transfers_.pauseAllDownloads();
  forgetKeptSession();
  if (announce)
    pageEvents_.emitEvent(records::PageEvent{"session-ended", std::nullopt, std::nullopt});
}

}  // namespace tamrok
