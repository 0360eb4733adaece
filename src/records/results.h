#pragma once
// The results of the client's own operations as the page receives them: the sign-in and
// registration results the client builds from the service's replies, and the search,
// notification-list and browser sign-in answers passed on from the service.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "records/notification.h"
#include "records/user.h"
#include "support/result.h"

namespace tamrok::records {

// The result of Login and PollGoogleLogin. The refresh token is handed to the page but never
// sent back to the service.
struct LoginResult {
  static constexpr std::string_view kRecordName = "LoginResult";

  std::string UserID;        // "user_id"
  std::string Username;      // "username"
  std::string Email;         // "email"
  std::string AvatarURL;     // "avatar_url", left out when empty
  std::string AccessToken;   // "access_token"
  std::string RefreshToken;  // "refresh_token", written even when empty

  bool operator==(const LoginResult&) const = default;
};

struct RegisterResult {
  static constexpr std::string_view kRecordName = "RegisterResult";

  std::string UserID;       // "user_id"
  std::string Username;     // "username"
  std::string Email;        // "email", written even when empty
  std::string AccessToken;  // "access_token"

  bool operator==(const RegisterResult&) const = default;
};

struct SearchResult {
  static constexpr std::string_view kRecordName = "SearchResult";

  std::optional<std::vector<User>> Users;  // "users"; absent is written as null
  std::int64_t Total = 0;                  // "total": matches over all pages

  bool operator==(const SearchResult&) const = default;
};

struct NotificationResult {
  static constexpr std::string_view kRecordName = "NotificationResult";

  std::optional<std::vector<Notification>> Notifications;  // "notifications"; absent -> null
  std::int64_t Unread = 0;                                 // "unread"
  std::int64_t Total = 0;                                  // "total"

  bool operator==(const NotificationResult&) const = default;
};

// The start of a browser sign-in: the page to open and the key to poll with.
struct GoogleLoginState {
  static constexpr std::string_view kRecordName = "GoogleLoginState";

  std::string AuthURL;  // "auth_url"
  std::string State;    // "state"

  bool operator==(const GoogleLoginState&) const = default;
};

Status fromJson(const json::Value& v, LoginResult& out, std::string_view path = {});
Status fromJson(const json::Value& v, RegisterResult& out, std::string_view path = {});
Status fromJson(const json::Value& v, SearchResult& out, std::string_view path = {});
Status fromJson(const json::Value& v, NotificationResult& out, std::string_view path = {});
Status fromJson(const json::Value& v, GoogleLoginState& out, std::string_view path = {});

json::Value toJson(const LoginResult& r);
json::Value toJson(const RegisterResult& r);
json::Value toJson(const SearchResult& r);
json::Value toJson(const NotificationResult& r);
json::Value toJson(const GoogleLoginState& r);

}  // namespace tamrok::records
