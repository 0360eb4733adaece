#pragma once
// One file transfer through the relay, as the service lists it or as the client builds it
// after an upload. States and the chunk and checksum fields are passed on uninterpreted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/time_stamp.h"
#include "json/value.h"
#include "support/result.h"

namespace tamrok::records {

struct Transfer {
  static constexpr std::string_view kRecordName = "Transfer";

  std::string ID;                              // "id"
  std::string SenderID;                        // "sender_id"
  std::string RecipientID;                     // "recipient_id"
  std::string Filename;                        // "filename"
  std::int64_t FileSize = 0;                   // "file_size"
  std::optional<std::string> MimeType;         // "mime_type"
  std::string Status;                          // "status"
  std::optional<std::int64_t> ChunkCount;      // "chunk_count"
  std::optional<std::string> Checksum;         // "checksum"
  json::TimeStamp CreatedAt;                   // "created_at"
  std::optional<json::TimeStamp> CompletedAt;  // "completed_at"

  bool operator==(const Transfer&) const = default;
};

Status fromJson(const json::Value& v, Transfer& out, std::string_view path = {});
json::Value toJson(const Transfer& r);

}  // namespace tamrok::records
