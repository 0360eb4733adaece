#include "json/writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tamrok::json {
namespace {

// nlohmann writes NaN and the infinities as null, which would silently change a value; a
// number the page or the service cannot read back is an encoding error instead.
std::optional<std::string> findUnsupported(const Value& v) {
  switch (v.type()) {
    case Value::value_t::number_float: {
      double d = v.get<double>();
      if (std::isnan(d)) return std::string("NaN");
      if (std::isinf(d)) return std::string(d > 0 ? "+Inf" : "-Inf");
      return std::nullopt;
    }
    case Value::value_t::object:
    case Value::value_t::array:
      for (const auto& child : v) {
        if (auto bad = findUnsupported(child)) return bad;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::string lowerCase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

// Outside strings a JSON text holds none of these bytes, so escaping the whole text is the
// same as escaping every string in it.
std::string escapeForScript(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      // U+2028 and U+2029 end a line inside a script's string literal in older engines.
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

Result<std::string> dumpCompact(const Value& value) {
  if (auto bad = findUnsupported(value)) return Error("json: unsupported value: " + *bad);
  std::string text;
  try {
    text = value.dump(-1, ' ', false, Value::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    // The only failure of a strict dump is type_error.316, a string that is not UTF-8; its
    // text ("invalid UTF-8 byte at index 1: 0xC3") loses the library's tag and capitals.
    std::string what = e.what();
    auto end = what.find("] ");
    if (end != std::string::npos) what.erase(0, end + 2);
    return Error("json: invalid utf-8 in string: " + lowerCase(what));
  }
  return escapeForScript(text);
}

Value sortedCopy(const Value& v) {
  if (v.is_array()) {
    Value out = Value::array();
    for (const auto& child : v) out.push_back(sortedCopy(child));
    return out;
  }
  if (!v.is_object()) return v;
  std::vector<std::pair<std::string_view, const Value*>> members;
  members.reserve(v.size());
  for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(it.key(), &it.value());
  // std::string_view compares through char_traits<char>, which orders bytes as unsigned.
  std::sort(members.begin(), members.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  Value out = Value::object();
  for (const auto& [key, child] : members) out[std::string(key)] = sortedCopy(*child);
  return out;
}

}  // namespace

Result<std::string> writeCompact(const Value& value) { return dumpCompact(value); }

Result<std::string> writeRequestBody(const Value& value) {
  auto text = dumpCompact(sortedCopy(value));
  if (!text) return text;
  text.value() += '\n';
  return text;
}

}  // namespace tamrok::json
