#pragma once
// The one way the rest of the process turns service JSON into records and records into the
// JSON the page receives:
//
//   auto contacts = records::decode<std::optional<std::vector<Contact>>>(value);
//   json::Value forPage = records::encode(*contacts);
//
// T is a record, a std::vector of records, or a std::optional of such a vector (a list answer:
// JSON null gives nullopt, written back as null; [] gives an empty list). Decode errors are
// the reader's own one-line texts, meant to reach the page unwrapped. This header adds no
// rules of its own; they are in field_codec.h and the records' field lists.

#include <optional>
#include <vector>

#include "json/value.h"
#include "records/contact.h"
#include "records/field_codec.h"
#include "records/notification.h"
#include "records/replies.h"
#include "records/results.h"
#include "records/transfer.h"
#include "records/user.h"
#include "support/result.h"

namespace tamrok::records {
namespace detail {

// Picks the decoder and encoder for T; holds no rules of its own.
template <class T>
struct Codec {
  static Status read(const json::Value& v, T& out) { return fromJson(v, out); }
  static json::Value write(const T& r) { return toJson(r); }
};

template <class R>
struct Codec<std::vector<R>> {
  static Status read(const json::Value& v, std::vector<R>& out) { return decodeValue(v, out, {}); }
  static json::Value write(const std::vector<R>& list) { return encodeValue(list); }
};

template <class R>
struct Codec<std::optional<std::vector<R>>> {
  static Status read(const json::Value& v, std::optional<std::vector<R>>& out) {
    return decodeValue(v, out, {});
  }
  static json::Value write(const std::optional<std::vector<R>>& list) {
    return list ? encodeValue(*list) : json::Value(nullptr);
  }
};

}  // namespace detail

template <class T>
Result<T> decode(const json::Value& v) {
  T out{};
  Status status = detail::Codec<T>::read(v, out);
  if (!status) return status.takeError();
  return out;
}

template <class T>
json::Value encode(const T& r) {
  return detail::Codec<T>::write(r);
}

}  // namespace tamrok::records
