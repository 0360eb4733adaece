#pragma once
// A user account as the service describes it and the page receives it. The record is a filter
// in both directions: the page sees these keys only, whatever else the service sent.

#include <optional>
#include <string>
#include <string_view>

#include "json/time_stamp.h"
#include "json/value.h"
#include "support/result.h"

namespace tamrok::records {

struct User {
  static constexpr std::string_view kRecordName = "User";

  std::string ID;                            // "id"
  std::string Username;                      // "username"
  std::string Email;                         // "email", left out when empty
  std::optional<std::string> AvatarURL;      // "avatar_url"
  bool Online = false;                       // "online"
  std::optional<json::TimeStamp> CreatedAt;  // "created_at"

  bool operator==(const User&) const = default;
};

// Decodes into `out`, which should be fresh; `path` prefixes field names in error texts when
// the record sits inside another one.
Status fromJson(const json::Value& v, User& out, std::string_view path = {});
json::Value toJson(const User& r);

}  // namespace tamrok::records
