/*
 * Lists a contact's JSON members once and hands that list to the shared codec for both reading and
 * writing.
 */
#include "records/contact.h"

#include "records/field_codec.h"

namespace tamrok::records {
namespace {

// Self is Contact when decoding fills the record and const Contact when encoding reads it.
template <detail::RecordOf<Contact> Self, class F>
void fields(Self& r, F&& f) {
  f("id", r.ID);
  f("user_id", r.UserID);
  f("username", r.Username);
  f("avatar_url", r.AvatarURL);
  f("status", r.Status);
  f("online", r.Online);
  f("created_at", r.CreatedAt);
}

constexpr auto kFields = [](auto& r, auto&& f) { fields(r, f); };

}  // namespace

Status fromJson(const json::Value& v, Contact& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kFields);
}

json::Value toJson(const Contact& r) { return detail::encodeRecord(r, kFields); }

}  // namespace tamrok::records
