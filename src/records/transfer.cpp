/*
 * Converts a transfer to and from JSON through one key list shared by both directions, so a
 * renamed key changes for reading and writing alike.
 */
#include "records/transfer.h"

#include "records/field_codec.h"

namespace tamrok::records {
namespace {

// Self takes Transfer with or without const, letting the list fill a record as well as read one.
template <detail::RecordOf<Transfer> Self, class F>
void fields(Self& r, F&& f) {
  f("id", r.ID);
  f("sender_id", r.SenderID);
  f("recipient_id", r.RecipientID);
  f("filename", r.Filename);
  f("file_size", r.FileSize);
  f("mime_type", r.MimeType);
  f("status", r.Status);
  f("chunk_count", r.ChunkCount);
  f("checksum", r.Checksum);
  f("created_at", r.CreatedAt);
  f("completed_at", r.CompletedAt);
}

constexpr auto kFields = [](auto& r, auto&& f) { fields(r, f); };

}  // namespace

Status fromJson(const json::Value& v, Transfer& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kFields);
}

json::Value toJson(const Transfer& r) { return detail::encodeRecord(r, kFields); }

}  // namespace tamrok::records
