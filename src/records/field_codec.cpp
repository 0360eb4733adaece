#include "records/field_codec.h"

#include <limits>

namespace tamrok::records::detail {
namespace {

// A time stamp or number quoted in an error is cut short so the error stays one short line.
constexpr std::size_t kQuoteLimit = 64;

std::string quoted(const std::string& text) {
  std::string shown = text.size() > kQuoteLimit ? text.substr(0, kQuoteLimit) + "..." : text;
  // Dumped as a JSON string: control characters become escapes, so the line stays one line.
  return json::Value(shown).dump(-1, ' ', false, json::Value::error_handler_t::replace);
}

// What the service sent, in the reader's words: "string", "number 1.5", "bool", "array".
std::string describe(const json::Value& v) {
  switch (v.type()) {
    case json::Value::value_t::null:
      return "null";
    case json::Value::value_t::boolean:
      return "bool";
    case json::Value::value_t::string:
      return "string";
    case json::Value::value_t::array:
      return "array";
    case json::Value::value_t::object:
      return "object";
    case json::Value::value_t::number_integer:
    case json::Value::value_t::number_unsigned:
    case json::Value::value_t::number_float:
      return "number " + v.dump();
    default:
      return "value";
  }
}

}  // namespace

std::string joinPath(std::string_view parent, std::string_view key) {
  if (parent.empty()) return std::string(key);
  std::string path(parent);
  path += '.';
  path += key;
  return path;
}

Error typeError(const json::Value& v, std::string_view path, std::string_view topName,
                std::string_view want, std::string_view reason) {
  std::string target = path.empty() ? std::string(topName) : "\"" + std::string(path) + "\"";
  // A malformed time stamp is quoted, so the user sees which text the service sent.
  std::string sent = v.is_string() && !reason.empty()
                         ? "string " + quoted(v.get_ref<const std::string&>())
                         : describe(v);
  std::string text =
      "json: cannot decode " + sent + " into " + target + " (" + std::string(want) + ")";
  if (!reason.empty()) {
    text += ": ";
    text += reason;
  }
  return Error(std::move(text));
}

Status decodeValue(const json::Value& v, std::string& out, std::string_view path) {
  if (v.is_null()) return {};
  if (!v.is_string()) return typeError(v, path, "text", "text");
  out = v.get_ref<const std::string&>();
  return {};
}

Status decodeValue(const json::Value& v, std::int64_t& out, std::string_view path) {
  using Kind = json::Value::value_t;
  switch (v.type()) {
    case Kind::null:
      return {};
    case Kind::number_integer:
      out = v.get<std::int64_t>();
      return {};
    case Kind::number_unsigned:
      // The reader keeps every non-negative integer unsigned; past the signed range it does
      // not fit the field.
      if (v.get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return typeError(v, path, "integer", "integer");
      }
      out = static_cast<std::int64_t>(v.get<std::uint64_t>());
      return {};
    default:
      // Numbers with a fraction or an exponent arrive here as floating point.
      return typeError(v, path, "integer", "integer");
  }
}

Status decodeValue(const json::Value& v, bool& out, std::string_view path) {
  if (v.is_null()) return {};
  if (!v.is_boolean()) return typeError(v, path, "yes/no", "yes/no");
  out = v.get<bool>();
  return {};
}

Status decodeValue(const json::Value& v, json::TimeStamp& out, std::string_view path) {
  if (v.is_null()) return {};
  if (!v.is_string()) return typeError(v, path, "time stamp", "time stamp");
  const auto& text = v.get_ref<const std::string&>();
  auto stamp = json::parseTimeStamp(text);
  if (!stamp) {
    return typeError(v, path, "time stamp", "time stamp", stamp.error().text);
  }
  out = stamp.value();
  return {};
}

void encodeField(json::Value& out, std::string_view key, const std::string& v, Omit omit) {
  if (omit == Omit::WhenEmpty && v.empty()) return;
  out[std::string(key)] = v;
}

void encodeField(json::Value& out, std::string_view key, std::int64_t v, Omit) {
  out[std::string(key)] = v;
}

void encodeField(json::Value& out, std::string_view key, bool v, Omit) {
  out[std::string(key)] = v;
}

void encodeField(json::Value& out, std::string_view key, double v, Omit) {
  out[std::string(key)] = v;
}

void encodeField(json::Value& out, std::string_view key, const json::TimeStamp& v, Omit) {
  out[std::string(key)] = json::formatTimeStamp(v);
}

json::Value encodeValue(const std::string& v) { return v; }
json::Value encodeValue(std::int64_t v) { return v; }
json::Value encodeValue(bool v) { return v; }
json::Value encodeValue(const json::TimeStamp& v) { return json::formatTimeStamp(v); }

}  // namespace tamrok::records::detail
