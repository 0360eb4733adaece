/*
 * Converts the results given to the page to and from JSON. Every record type has its own key list,
 * used for both directions, and kFields selects it at compile time from the record it is called
 * with. A new result needs a list above kFields and its own pair of fromJson and toJson.
 */
#include "records/results.h"

#include "records/field_codec.h"

namespace tamrok::records {
namespace {

using detail::RecordOf;

// Each list is in the order the page receives the keys.
template <RecordOf<LoginResult> Self, class F>
void fields(Self& r, F&& f) {
  f("user_id", r.UserID);
  f("username", r.Username);
  f("email", r.Email);
  // An empty picture address drops the key altogether, while an empty refresh_token still goes out
  // as "".
  f("avatar_url", r.AvatarURL, Omit::WhenEmpty);
  f("access_token", r.AccessToken);
  f("refresh_token", r.RefreshToken);
}

// Kept separate from the login list: a key added there does not reach registration results.
template <RecordOf<RegisterResult> Self, class F>
void fields(Self& r, F&& f) {
  f("user_id", r.UserID);
  f("username", r.Username);
  f("email", r.Email);
  f("access_token", r.AccessToken);
}

template <RecordOf<SearchResult> Self, class F>
void fields(Self& r, F&& f) {
  // Users is optional, so a result that carried no list stays distinct from one with an empty
  // list: null against [].
  f("users", r.Users);
  f("total", r.Total);
}

template <RecordOf<NotificationResult> Self, class F>
void fields(Self& r, F&& f) {
  f("notifications", r.Notifications);
  f("unread", r.Unread);
  f("total", r.Total);
}

template <RecordOf<GoogleLoginState> Self, class F>
void fields(Self& r, F&& f) {
  f("auth_url", r.AuthURL);
  f("state", r.State);
}

constexpr auto kFields = [](auto& r, auto&& f) { fields(r, f); };

}  // namespace

Status fromJson(const json::Value& v, LoginResult& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kFields);
}
Status fromJson(const json::Value& v, RegisterResult& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kFields);
}
Status fromJson(const json::Value& v, SearchResult& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kFields);
}
Status fromJson(const json::Value& v, NotificationResult& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kFields);
}
Status fromJson(const json::Value& v, GoogleLoginState& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kFields);
}

json::Value toJson(const LoginResult& r) { return detail::encodeRecord(r, kFields); }
json::Value toJson(const RegisterResult& r) { return detail::encodeRecord(r, kFields); }
json::Value toJson(const SearchResult& r) { return detail::encodeRecord(r, kFields); }
json::Value toJson(const NotificationResult& r) { return detail::encodeRecord(r, kFields); }
json::Value toJson(const GoogleLoginState& r) { return detail::encodeRecord(r, kFields); }

}  // namespace tamrok::records
