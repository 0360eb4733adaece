#pragma once
// The typed request helpers of App: one apiCall, then the record decoder for the result type.
// Included at the end of app.h so every caller sees them; the request rules live in api.cpp.

#include <optional>
#include <string>

#include "records/codec.h"

namespace tamrok {

template <class T>
Result<T> App::apiGet(const std::string& path) {
  Result<std::optional<json::Value>> value = apiCall("GET", path, std::nullopt, true);
  if (!value) return value.takeError();
  return records::decode<T>(**value);
}

template <class T>
Result<T> App::apiPost(const std::string& path, const std::optional<json::Value>& body) {
  Result<std::optional<json::Value>> value = apiCall("POST", path, body, true);
  if (!value) return value.takeError();
  return records::decode<T>(**value);
}

template <class T>
Result<T> App::apiPut(const std::string& path, const std::optional<json::Value>& body) {
  Result<std::optional<json::Value>> value = apiCall("PUT", path, body, true);
  if (!value) return value.takeError();
  return records::decode<T>(**value);
}

}  // namespace tamrok
