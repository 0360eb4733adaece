#include "realtime/message_codec.h"

#include "json/reader.h"
#include "json/writer.h"

namespace tamrok::realtime {
namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Drops the white space between tokens of a valid JSON text, leaving every other byte as the
// sender spelled it, then escapes it as the JSON writer does everything it writes.
std::string compactValid(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      out += c;
      if (c == '\\') {
        out += text[++i];  // the text is valid, so an escape always has its second byte
      } else if (c == '"') {
        inString = false;
      }
    } else if (!isJsonSpace(c)) {
      inString = c == '"';
      out += c;
    }
  }
  return json::escapeForScript(out);
}

std::optional<std::string> writeString(const std::string& s) {
  auto text = json::writeCompact(json::Value(s));
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Reads a string member into `out`: null leaves it as it is, any other type fails.
bool readStringMember(const json::Value& v, std::string& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

}  // namespace

std::optional<std::string> encodeMessage(const Message& message) {
  std::string out = "{\"type\":";
  auto type = writeString(message.Type);
  auto from = writeString(message.From);
  if (!type || !from) return std::nullopt;
  out += *type;
  out += ",\"from\":";
  out += *from;
  if (!message.To.empty()) {
    auto to = writeString(message.To);
    if (!to) return std::nullopt;
    out += ",\"to\":";
    out += *to;
  }
  if (!message.Payload.empty()) {
    if (!json::Value::accept(message.Payload)) return std::nullopt;
    out += ",\"payload\":";
    out += compactValid(message.Payload);
  }
  out += '}';
  return out;
}

std::optional<DecodedMessage> decodeMessage(std::string_view bytes) {
  auto document = json::readDocument(bytes);
  if (!document) return std::nullopt;
  const json::Value& v = *document;
  DecodedMessage decoded;
  if (v.is_null()) return decoded;
  if (!v.is_object()) return std::nullopt;
  // Members in document order: a later key for the same member replaces an earlier one, and
  // one of the wrong type fails the whole message even when a later key would have fixed it.
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& key = it.key();
    std::string* field = nullptr;
    if (json::matchKey(key, "type") != json::KeyMatch::None) {
      field = &decoded.message.Type;
    } else if (json::matchKey(key, "from") != json::KeyMatch::None) {
      field = &decoded.message.From;
    } else if (json::matchKey(key, "to") != json::KeyMatch::None) {
      field = &decoded.message.To;
    } else if (json::matchKey(key, "payload") != json::KeyMatch::None) {
      // A raw payload keeps even a JSON null: it is present, with the value null.
      decoded.payload = it.value();
      continue;
    } else {
      continue;
    }
    if (!readStringMember(it.value(), *field)) return std::nullopt;
  }
  if (decoded.payload) decoded.message.Payload = decoded.payload->dump();
  return decoded;
}

json::Value messageForPage(const DecodedMessage& decoded) {
  json::Value out = json::Value::object();
  out["type"] = decoded.message.Type;
  out["from"] = decoded.message.From;
  if (!decoded.message.To.empty()) out["to"] = decoded.message.To;
  if (decoded.payload) out["payload"] = *decoded.payload;
  return out;
}

}  // namespace tamrok::realtime
