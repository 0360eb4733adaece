/*
 * Converts a notification to and from JSON through one key list, so a field added there is both
 * read and written.
 */
#include "records/notification.h"

#include "records/field_codec.h"

namespace tamrok::records {
namespace {

template <detail::RecordOf<Notification> Self, class F>
void fields(Self& r, F&& f) {
  f("id", r.ID);
  f("user_id", r.UserID);
  f("type", r.Type);
  f("title", r.Title);
  f("message", r.Message);
  f("sender_id", r.SenderID);
  f("ref_id", r.RefID);
  f("read", r.Read);
  f("created_at", r.CreatedAt);
}

// Wrapped in a lambda because the bare name of a function template cannot be passed on as a value.
constexpr auto kFields = [](auto& r, auto&& f) { fields(r, f); };

}  // namespace

Status fromJson(const json::Value& v, Notification& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kFields);
}

json::Value toJson(const Notification& r) { return detail::encodeRecord(r, kFields); }

}  // namespace tamrok::records
