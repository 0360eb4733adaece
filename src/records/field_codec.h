#pragma once
// The rules shared by every record, in one place: how a JSON member is matched to a field,
// how each field type is decoded from the service's JSON, and how it is written for the page.
//
// A record only lists its fields, in table order, through a visitor (see user.cpp); this file
// turns that list into a decoder and an encoder. It does not parse text (json/reader.h) and
// does not write text (json/writer.h).
//
// Decoding follows a streaming decoder that assigns each key of the object in document order:
// a JSON null leaves a plain field as it is and makes an optional field or a list absent, a
// later key for the same field replaces an earlier one, and the first value of a wrong type
// fails the whole decode.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/reader.h"
#include "json/time_stamp.h"
#include "json/value.h"
#include "support/result.h"

namespace tamrok::records {

// Whether a plain text field is written to the page when it holds the empty text.
enum class Omit { Never, WhenEmpty };

namespace detail {

// Lets a file that holds several records give each its own field list: the list is written
// once for `R` and `const R` (decoding fills it, encoding reads it).
template <class Self, class R>
concept RecordOf = std::same_as<std::remove_const_t<Self>, R>;

// "file_size", or "users.online" for a field of a record inside a list field.
std::string joinPath(std::string_view parent, std::string_view key);

// `json: cannot decode string into "file_size" (integer)`. `path` is the field's path, or empty
// for a value at the top of the answer, in which case `topName` names what was expected there.
Error typeError(const json::Value& v, std::string_view path, std::string_view topName,
                std::string_view want, std::string_view reason = {});

// Decoding of one value into one field. A null leaves a plain field untouched.
Status decodeValue(const json::Value& v, std::string& out, std::string_view path);
Status decodeValue(const json::Value& v, std::int64_t& out, std::string_view path);
Status decodeValue(const json::Value& v, bool& out, std::string_view path);
Status decodeValue(const json::Value& v, json::TimeStamp& out, std::string_view path);
template <class T>
Status decodeValue(const json::Value& v, std::optional<T>& out, std::string_view path);
template <class R>
Status decodeValue(const json::Value& v, std::vector<R>& out, std::string_view path);

// Writing of one field for the page, under the omission rules.
void encodeField(json::Value& out, std::string_view key, const std::string& v, Omit omit);
void encodeField(json::Value& out, std::string_view key, std::int64_t v, Omit omit);
void encodeField(json::Value& out, std::string_view key, bool v, Omit omit);
// Written only: no record read from the service has a fractional field.
void encodeField(json::Value& out, std::string_view key, double v, Omit omit);
void encodeField(json::Value& out, std::string_view key, const json::TimeStamp& v, Omit omit);
template <class T>
void encodeField(json::Value& out, std::string_view key, const std::optional<T>& v, Omit omit);
template <class R>
void encodeField(json::Value& out, std::string_view key, const std::optional<std::vector<R>>& v,
                 Omit omit);

json::Value encodeValue(const std::string& v);
json::Value encodeValue(std::int64_t v);
json::Value encodeValue(bool v);
json::Value encodeValue(const json::TimeStamp& v);
template <class R>
json::Value encodeValue(const std::vector<R>& list);

// ---- definitions ----

template <class T>
Status decodeValue(const json::Value& v, std::optional<T>& out, std::string_view path) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T fresh{};
  Status s = decodeValue(v, fresh, path);
  if (!s) return s;
  out = std::move(fresh);
  return {};
}

template <class R>
Status decodeValue(const json::Value& v, std::vector<R>& out, std::string_view path) {
  if (v.is_null()) {
    out.clear();
    return {};
  }
  if (!v.is_array()) {
    return typeError(v, path, std::string("list of ") + std::string(R::kRecordName), "list");
  }
  std::vector<R> list;
  list.reserve(v.size());
  for (const auto& element : v) {
    R item{};
    Status s = fromJson(element, item, path);  // found next to R
    if (!s) return s;
    list.push_back(std::move(item));
  }
  out = std::move(list);
  return {};
}

// Decodes object `v` into `record`; `fields(record, f)` calls f(key, field[, omit]) for each
// field in table order.
template <class R, class Fields>
Status decodeRecord(const json::Value& v, R& record, std::string_view path, Fields fields) {
  if (v.is_null()) return {};
  if (!v.is_object()) return typeError(v, path, R::kRecordName, "object");
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& key = it.key();
    Status status;
    bool matched = false;
    // An exact key match takes precedence over a case-insensitive one.
    for (json::KeyMatch wanted : {json::KeyMatch::Exact, json::KeyMatch::Folded}) {
      fields(record, [&](std::string_view name, auto& field, Omit = Omit::Never) {
        if (matched || json::matchKey(key, name) != wanted) return;
        matched = true;
        status = decodeValue(it.value(), field, joinPath(path, name));
      });
      if (matched) break;
    }
    if (!status) return status;
  }
  return {};
}

template <class R, class Fields>
json::Value encodeRecord(const R& record, Fields fields) {
  json::Value out = json::Value::object();
  fields(record, [&](std::string_view key, const auto& field, Omit omit = Omit::Never) {
    encodeField(out, key, field, omit);
  });
  return out;
}

template <class T>
void encodeField(json::Value& out, std::string_view key, const std::optional<T>& v, Omit) {
  if (v) out[std::string(key)] = encodeValue(*v);
}

template <class R>
void encodeField(json::Value& out, std::string_view key, const std::optional<std::vector<R>>& v,
                 Omit) {
  out[std::string(key)] = v ? encodeValue(*v) : json::Value(nullptr);
}

template <class R>
json::Value encodeValue(const std::vector<R>& list) {
  json::Value out = json::Value::array();
  for (const auto& item : list) out.push_back(toJson(item));  // found next to R
  return out;
}

}  // namespace detail
}  // namespace tamrok::records
