#include "json/reader.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tamrok::json {
namespace {

// Deeper nesting than any service answer or settings text could need; the bound keeps the
// recursive writer and the record decoders off the end of the stack.
constexpr std::size_t kMaxDepth = 10000;

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isBlank(std::string_view text) {
  for (char c : text) {
    if (!isJsonSpace(c)) return false;
  }
  return true;
}

// Longer reader texts are cut: the quoted input in them can be a whole string token.
constexpr std::size_t kMaxErrorText = 240;

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  if (b < 0x80) return 1;
  std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
  if (b > 0xF4 || n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  unsigned char b1 = byte(i + 1);
  if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F) || (b == 0xF0 && b1 < 0x90) ||
      (b == 0xF4 && b1 > 0x8F)) {
    return 0;  // overlong forms, surrogates, beyond U+10FFFF
  }
  return n;
}

// nlohmann's texts begin "[json.exception.parse_error.101] " and quote the input they read,
// invalid bytes included; the page needs the reason only, as short valid UTF-8.
std::string readerText(const char* what) {
  std::string_view text(what);
  if (text.rfind("[json.exception.", 0) == 0) {
    auto end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  bool cut = text.size() > kMaxErrorText;
  if (cut) text = text.substr(0, kMaxErrorText);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = utf8SequenceAt(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  if (cut) out += "...";
  return out;
}

// Builds the value from the parser's events. It exists instead of nlohmann's own builder for
// one reason: a repeated key must move to the position of its last occurrence, so that the
// order of keys still tells which of several case variants came last.
class TreeBuilder {
 public:
  using number_integer_t = Value::number_integer_t;
  using number_unsigned_t = Value::number_unsigned_t;
  using number_float_t = Value::number_float_t;
  using string_t = Value::string_t;
  using binary_t = Value::binary_t;

  bool null() { return put(Value(nullptr)); }
  bool boolean(bool v) { return put(Value(v)); }
  bool number_integer(number_integer_t v) { return put(Value(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Value(v)); }
  bool number_float(number_float_t v, const string_t& /*text*/) { return put(Value(v)); }
  bool string(string_t& v) { return put(Value(std::move(v))); }
  bool binary(binary_t& v) { return put(Value::binary(std::move(v))); }

  bool start_object(std::size_t /*size*/) { return open(Value::object()); }
  bool key(string_t& k) {
    frames_.back().key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*size*/) { return open(Value::array()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& ex) {
    error_ = readerText(ex.what());
    return false;
  }

  const std::string& error() const { return error_; }
  Value takeRoot() { return std::move(root_); }

 private:
  struct Frame {
    Value container;
    std::string key;  // the pending key while the container is an object
  };

  bool open(Value container) {
    if (frames_.size() >= kMaxDepth) {
      error_ = "exceeded max depth";
      return false;
    }
    frames_.push_back(Frame{std::move(container), {}});
    return true;
  }

  bool close() {
    Value done = std::move(frames_.back().container);
    frames_.pop_back();
    return put(std::move(done));
  }

  bool put(Value v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Frame& top = frames_.back();
    if (top.container.is_array()) {
      top.container.push_back(std::move(v));
      return true;
    }
    auto& members = top.container.get_ref<Value::object_t&>();
    members.erase(top.key);
    members.emplace(std::move(top.key), std::move(v));
    return true;
  }

  std::vector<Frame> frames_;
  Value root_;
  std::string error_;
};

Result<Value> read(std::string_view text, bool strict) {
  TreeBuilder builder;
  bool ok = Value::sax_parse(text.begin(), text.end(), &builder,
                             nlohmann::json::input_format_t::json, strict);
  if (!ok) {
    return Error(builder.error().empty() ? std::string("invalid json") : builder.error());
  }
  return builder.takeRoot();
}

char foldASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Result<Value> readFirstValue(std::string_view text) {
  // A streaming decoder that meets the end before any value reports plain end of input.
  if (isBlank(text)) return Error("EOF");
  return read(text, /*strict=*/false);
}

Result<Value> readDocument(std::string_view text) { return read(text, /*strict=*/true); }

KeyMatch matchKey(std::string_view key, std::string_view field) {
  if (key == field) return KeyMatch::Exact;
  if (key.size() != field.size()) return KeyMatch::None;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (foldASCII(key[i]) != foldASCII(field[i])) return KeyMatch::None;
  }
  return KeyMatch::Folded;
}

const Value* findField(const Value& object, std::string_view field) {
  if (!object.is_object()) return nullptr;
  const Value* found = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (matchKey(it.key(), field) != KeyMatch::None) found = &it.value();
  }
  return found;
}

}  // namespace tamrok::json
