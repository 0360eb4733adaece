// Opening, inspecting and closing a session: registration, the two sign-ins, the own profile
// and sign-out. The session itself is three texts in App, read and written under its lock; this
// file does not deal with the realtime client beyond starting and stopping it.
#include <string>

#include "app/app.h"
#include "net/url_escape.h"
#include "records/replies.h"
#include "support/logger.h"

namespace tamrok {
namespace {

const Error kNotAuthenticated("not authenticated");

}  // namespace

Result<records::RegisterResult> App::Register(const std::string& username, const std::string& email,
                                              const std::string& password) {
  json::Value body = {{"username", username}, {"email", email}, {"password", password}};
  Result<records::RegisterResult> reply =
      service_.post<records::RegisterResult>("/api/v1/auth/register", body);
  if (!reply) return reply.takeError();
  {
    // The refresh token is left as it was: registration does not issue one.
    std::lock_guard lock(sessionMutex_);
    session_.userID = reply->UserID;
    session_.accessToken = reply->AccessToken;
  }
  startHeartbeat();
  records::RegisterResult result = std::move(*reply);
  if (Result<records::User> profile = GetCurrentUser(); profile) {
    result.Username = profile->Username;
    result.Email = profile->Email;
  }
  return result;
}

Result<records::LoginResult> App::Login(const std::string& email, const std::string& password) {
  json::Value body = {{"email", email}, {"password", password}};
  Result<records::LoginReply> reply =
      service_.post<records::LoginReply>("/api/v1/auth/login", body);
  if (!reply) return reply.takeError();
  setSession({reply->UserID, reply->AccessToken, reply->RefreshToken});
  startHeartbeat();
  return records::LoginResult{reply->UserID,    reply->Username,    reply->Email,
                              reply->AvatarURL, reply->AccessToken, reply->RefreshToken};
}

Status App::Logout() {
  // The user's transfers end with the session: downloads stop where they are (their partial
  // files stay, to be resumed), uploads are cancelled with the service, while the token holds.
  for (const std::string& id : transfers_.ledger().runningDownloads()) transfers_.pause(id);
  for (const std::string& id : transfers_.ledger().runningUploads()) {
    if (Status cancelled = CancelTransfer(id); !cancelled) {
      log::warn("upload not cancelled at sign-out", {{"error", cancelled.error().text}});
    }
  }
  // Sent with the current token, if any; the answer changes nothing here.
  if (Status sent = service_.post("/api/v1/auth/logout"); !sent) {
    log::warn("logout API call failed, clearing local session", {{"error", sent.error().text}});
  }
  stopHeartbeat();
  setSession({});
  forgetKeptSession();
  return {};
}

Result<records::GoogleLoginState> App::StartGoogleLogin() {
  Result<records::GoogleLoginState> state =
      service_.get<records::GoogleLoginState>("/api/v1/auth/google/desktop");
  if (!state) return state.takeError();
  // Whether the browser starts is not reported back; the page polls either way. Whatever the
  // service answers, the shell opens web addresses only.
  shellContext().openInBrowser(state->AuthURL);
  return state;
}

Result<records::LoginResult> App::PollGoogleLogin(const std::string& state) {
  Result<records::PollReply> reply = service_.get<records::PollReply>(
      "/api/v1/auth/google/desktop/poll?state=" + net::escapeQueryComponent(state));
  if (!reply) return reply.takeError();
  setSession({reply->UserID, reply->AccessToken, reply->RefreshToken});
  startHeartbeat();
  Result<records::User> profile = GetCurrentUser();
  if (!profile) {
    // Built from the reply alone, without the refresh token, though the session keeps it.
    return records::LoginResult{reply->UserID, "", "", "", reply->AccessToken, ""};
  }
  return records::LoginResult{reply->UserID,      profile->Username,
                              profile->Email,     profile->AvatarURL.value_or(""),
                              reply->AccessToken, reply->RefreshToken};
}

Result<records::User> App::GetCurrentUser() {
  if (!isAuthenticated()) return kNotAuthenticated;
  return service_.get<records::User>("/api/v1/users/me");
}

Result<records::User> App::UpdateProfile(const std::string& username) {
  if (!isAuthenticated()) return kNotAuthenticated;
  // Bytes of the UTF-8 form, not characters; spaces count, nothing is trimmed.
  if (username.size() < 2 || username.size() > 50) {
    return Error("username must be 2-50 characters");
  }
  return service_.put<records::User>("/api/v1/users/me", json::Value{{"username", username}});
}

std::string App::Greet(const std::string& name) const {
  return "Hello " + name + "! You are logged in as " + session().userID;
}

}  // namespace tamrok
