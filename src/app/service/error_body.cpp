#include "app/service/error_body.h"

namespace tamrok {
namespace {

// Length of the UTF-8 sequence a lead byte starts; 0 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// `text` without a character the limit cut through; other bytes are left as they came.
std::string_view wholeCharacters(std::string_view text) {
  std::size_t start = text.size();
  // The last sequence starts at most three continuation bytes back.
  while (start > 0 && text.size() - start < 4) {
    --start;
    const auto byte = static_cast<unsigned char>(text[start]);
    if ((byte & 0xC0) != 0x80) {
      const std::size_t want = sequenceLength(byte);
      if (want > text.size() - start) return text.substr(0, start);
      break;
    }
  }
  return text;
}

}  // namespace

bool ErrorBody::append(std::string_view chunk) {
  if (truncated_) return false;
  const std::size_t room = kLimit - kept_.size();
  if (chunk.size() <= room) {
    kept_.append(chunk);
    return true;
  }
  kept_.append(chunk.substr(0, room));
  truncated_ = true;
  return false;
}

std::string ErrorBody::text() const {
  if (!truncated_) return kept_;
  std::string out(wholeCharacters(kept_));
  out += kTruncatedMark;
  return out;
}

}  // namespace tamrok
