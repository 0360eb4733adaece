/*
 * Reads the service's replies from JSON and writes them back. Each record has one key list;
 * decodeRecord and encodeRecord receive it through kFields, which picks the list by the record's
 * type.
 */
#include "records/replies.h"

#include "records/field_codec.h"

namespace tamrok::records {
namespace {

using detail::RecordOf;

// The RecordOf constraint tells the overloads apart: without it the four templates would have the
// same signature and not compile together.
template <RecordOf<LoginReply> Self, class F>
void fields(Self& r, F&& f) {
  f("user_id", r.UserID);
  f("username", r.Username);
  f("email", r.Email);
  f("avatar_url", r.AvatarURL);
  f("access_token", r.AccessToken);
  f("refresh_token", r.RefreshToken);
}

template <RecordOf<PollReply> Self, class F>
void fields(Self& r, F&& f) {
  f("access_token", r.AccessToken);
  f("refresh_token", r.RefreshToken);
  f("user_id", r.UserID);
}

template <RecordOf<UploadReply> Self, class F>
void fields(Self& r, F&& f) {
  f("transfer_id", r.TransferID);
  f("filename", r.Filename);
  f("size", r.Size);
}

template <RecordOf<PublicKeyReply> Self, class F>
void fields(Self& r, F&& f) {
  f("public_key", r.PublicKey);
}

// Must stay below the lists: fields is looked up from here, and an overload added further down in
// the unnamed namespace would not be found.
constexpr auto kFields = [](auto& r, auto&& f) { fields(r, f); };

}  // namespace

Status fromJson(const json::Value& v, LoginReply& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kFields);
}
Status fromJson(const json::Value& v, PollReply& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kFields);
}
Status fromJson(const json::Value& v, UploadReply& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kFields);
}
Status fromJson(const json::Value& v, PublicKeyReply& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kFields);
}

json::Value toJson(const LoginReply& r) { return detail::encodeRecord(r, kFields); }
json::Value toJson(const PollReply& r) { return detail::encodeRecord(r, kFields); }
json::Value toJson(const UploadReply& r) { return detail::encodeRecord(r, kFields); }
json::Value toJson(const PublicKeyReply& r) { return detail::encodeRecord(r, kFields); }

}  // namespace tamrok::records
