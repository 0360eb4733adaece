#pragma once
// One notification addressed to the signed-in user; the same record comes in the list answer
// and in the realtime "notification" message. Its kind is passed on uninterpreted.

#include <optional>
#include <string>
#include <string_view>

#include "json/time_stamp.h"
#include "json/value.h"
#include "support/result.h"

namespace tamrok::records {

struct Notification {
  static constexpr std::string_view kRecordName = "Notification";

  std::string ID;                       // "id"
  std::string UserID;                   // "user_id"
  std::string Type;                     // "type"
  std::string Title;                    // "title"
  std::string Message;                  // "message"
  std::optional<std::string> SenderID;  // "sender_id"
  std::optional<std::string> RefID;     // "ref_id"
  bool Read = false;                    // "read"
  json::TimeStamp CreatedAt;            // "created_at"

  bool operator==(const Notification&) const = default;
};

Status fromJson(const json::Value& v, Notification& out, std::string_view path = {});
json::Value toJson(const Notification& r);

}  // namespace tamrok::records
