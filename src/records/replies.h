#pragma once
// The service's answers that the client reads but never hands to the page as they are: each
// record lists only the keys the client uses. In the login reply "avatar_url" is plain text
// (null or missing gives the empty text), unlike the optional picture of a User.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"
#include "support/result.h"

namespace tamrok::records {

// Answer to the e-mail and password sign-in.
struct LoginReply {
  static constexpr std::string_view kRecordName = "LoginReply";

  std::string UserID;        // "user_id"
  std::string Username;      // "username"
  std::string Email;         // "email"
  std::string AvatarURL;     // "avatar_url"
  std::string AccessToken;   // "access_token"
  std::string RefreshToken;  // "refresh_token"

  bool operator==(const LoginReply&) const = default;
};

// Answer to a browser sign-in poll once the user has finished in the browser.
struct PollReply {
  static constexpr std::string_view kRecordName = "PollReply";

  std::string AccessToken;   // "access_token"
  std::string RefreshToken;  // "refresh_token"
  std::string UserID;        // "user_id"

  bool operator==(const PollReply&) const = default;
};

// Answer to a relay upload: the transfer as the service stored it.
struct UploadReply {
  static constexpr std::string_view kRecordName = "UploadReply";

  std::string TransferID;  // "transfer_id"
  std::string Filename;    // "filename"
  std::int64_t Size = 0;   // "size"

  bool operator==(const UploadReply&) const = default;
};

// Answer to the push service's public-key request.
struct PublicKeyReply {
  static constexpr std::string_view kRecordName = "PublicKeyReply";

  std::string PublicKey;  // "public_key"

  bool operator==(const PublicKeyReply&) const = default;
};

Status fromJson(const json::Value& v, LoginReply& out, std::string_view path = {});
Status fromJson(const json::Value& v, PollReply& out, std::string_view path = {});
Status fromJson(const json::Value& v, UploadReply& out, std::string_view path = {});
Status fromJson(const json::Value& v, PublicKeyReply& out, std::string_view path = {});

// Written with every key, in the order above (used by payloads and test doubles).
json::Value toJson(const LoginReply& r);
json::Value toJson(const PollReply& r);
json::Value toJson(const UploadReply& r);
json::Value toJson(const PublicKeyReply& r);

}  // namespace tamrok::records
