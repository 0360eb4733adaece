#pragma once
// Reading JSON text into values, and the key lookup the record decoders rely on.
//
// The reader is responsible for syntax only: it knows nothing of records, field types or
// omission rules (those live in src/records/). Its error texts are one lower-case line, the way
// the page shows them unchanged.

#include <string_view>

#include "json/value.h"
#include "support/result.h"

namespace tamrok::json {

// Decodes the first complete JSON value of `text` and ignores whatever follows it, the way the
// service's success bodies are read. Empty or white-space-only text fails with exactly "EOF".
//
// Objects keep their keys in document order. When a key occurs twice, the later occurrence
// wins and takes the later position, so "later key wins" stays true for keys that differ only
// in letter case (see findField).
Result<Value> readFirstValue(std::string_view text);

// Decodes `text` as exactly one JSON value with nothing but white space after it, for texts
// the page hands in whole (settings).
Result<Value> readDocument(std::string_view text);

// How an object key relates to a record field's key.
enum class KeyMatch { None, Folded, Exact };

// Exact byte equality, or equality under ASCII case folding.
KeyMatch matchKey(std::string_view key, std::string_view field);

// The member of `object` that supplies `field`: among the keys equal to it exactly or without
// regard to letter case, the one latest in the document (a streaming decoder assigns each key
// in turn, so the last one stands). nullptr when none matches or `object` is not an object.
const Value* findField(const Value& object, std::string_view field);

}  // namespace tamrok::json
