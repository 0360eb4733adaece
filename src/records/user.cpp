#include "records/user.h"

#include "records/field_codec.h"

namespace tamrok::records {
namespace {

// Table order is the order of keys written to the page.
template <detail::RecordOf<User> Self, class F>
void fields(Self& r, F&& f) {
  f("id", r.ID);
  f("username", r.Username);
  f("email", r.Email, Omit::WhenEmpty);
  f("avatar_url", r.AvatarURL);
  f("online", r.Online);
  f("created_at", r.CreatedAt);
}

constexpr auto kFields = [](auto& r, auto&& f) { fields(r, f); };

}  // namespace

Status fromJson(const json::Value& v, User& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kFields);
}

json::Value toJson(const User& r) { return detail::encodeRecord(r, kFields); }

}  // namespace tamrok::records
