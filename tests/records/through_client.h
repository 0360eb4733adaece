#pragma once
// What the page would see for a service body: read the first JSON value, decode it into T,
// encode it for the page and write it compactly. Lets record tests state both ends as text.

#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/writer.h"
#include "records/codec.h"
#include "support/result.h"

namespace tamrok::testing {

template <class T>
Result<std::string> throughClient(std::string_view serviceBody) {
  auto value = json::readFirstValue(serviceBody);
  if (!value) return value.takeError();
  auto record = records::decode<T>(*value);
  if (!record) return record.takeError();
  return json::writeCompact(records::encode(*record));
}

using ThroughClient = Result<std::string> (*)(std::string_view);

// Either the text the page receives or the error text, for one-line comparisons.
inline std::string outcome(const Result<std::string>& r) {
  return r ? r.value() : "error: " + r.error().text;
}

}  // namespace tamrok::testing
