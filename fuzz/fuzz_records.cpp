// Service answers are outside input: whatever bytes arrive, reading and decoding must fail
// cleanly or give records whose page form is valid JSON that reads back to the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/reader.h"
#include "json/writer.h"
#include "records/codec.h"
#include "records/contact.h"
#include "records/notification.h"
#include "records/replies.h"
#include "records/results.h"
#include "records/transfer.h"
#include "records/user.h"

namespace {

using namespace tamrok;

template <class T>
void decodeAndWrite(const json::Value& value) {
  auto record = records::decode<T>(value);
  if (!record) return;
  json::Value page = records::encode(*record);
  auto text = json::writeCompact(page);
  if (!text) std::abort();  // decoded strings are valid UTF-8, so writing cannot fail
  auto back = json::readDocument(*text);
  if (!back || *back != page) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = json::readFirstValue(text);
  if (!value) return 0;
  decodeAndWrite<records::User>(*value);
  decodeAndWrite<records::Contact>(*value);
  decodeAndWrite<records::Transfer>(*value);
  decodeAndWrite<records::Notification>(*value);
  decodeAndWrite<records::LoginResult>(*value);
  decodeAndWrite<records::SearchResult>(*value);
  decodeAndWrite<records::NotificationResult>(*value);
  decodeAndWrite<std::optional<std::vector<records::Contact>>>(*value);
  decodeAndWrite<std::optional<std::vector<records::Transfer>>>(*value);
  auto body = json::writeRequestBody(*value);
  if (body && (body->empty() || body->back() != '\n')) std::abort();
  return 0;
}
