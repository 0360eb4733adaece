#pragma once
// One contact relation seen from the signed-in user. Its status text is passed on to the page
// without being interpreted here.

#include <optional>
#include <string>
#include <string_view>

#include "json/time_stamp.h"
#include "json/value.h"
#include "support/result.h"

namespace tamrok::records {

struct Contact {
  static constexpr std::string_view kRecordName = "Contact";

  std::string ID;                        // "id"
  std::string UserID;                    // "user_id"
  std::string Username;                  // "username"
  std::optional<std::string> AvatarURL;  // "avatar_url"
  std::string Status;                    // "status"
  bool Online = false;                   // "online"
  json::TimeStamp CreatedAt;             // "created_at"

  bool operator==(const Contact&) const = default;
};

Status fromJson(const json::Value& v, Contact& out, std::string_view path = {});
json::Value toJson(const Contact& r);

}  // namespace tamrok::records
