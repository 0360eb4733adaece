#pragma once
// Pieces shared by the binding groups: turning an operation's C++ result into the JSON the
// page receives, and reading checked arguments. Only the binding_*.cpp files include this.

#include <optional>
#include <string>
#include <vector>

#include "app/bindings/bindings.h"
#include "json/value.h"
#include "support/result.h"

namespace tamrok::bind {

using Args = const json::Value&;

inline json::Value toJson(const std::string& s) { return json::Value(s); }
inline json::Value toJson(bool b) { return json::Value(b); }
inline json::Value toJson(const std::optional<std::vector<std::string>>& list) {
  if (!list) return nullptr;
  return json::Value(*list);
}

// Wraps a result for the page: the value through toJson (found by argument-dependent lookup
// or the overloads above), or the error unchanged.
template <class T>
Result<json::Value> answer(Result<T> r) {
  if (!r) return r.takeError();
  return toJson(r.value());
}
// The same with an explicit encoder, for records: answer(app.GetCurrentUser(), encodeUser).
template <class T, class Encode>
Result<json::Value> answer(Result<T> r, Encode encode) {
  if (!r) return r.takeError();
  return json::Value(encode(r.value()));
}
inline Result<json::Value> answer(Status s) {
  if (!s) return s.takeError();
  return json::Value(nullptr);
}

inline std::string str(Args a, std::size_t i) { return a.at(i).get<std::string>(); }
inline std::int64_t integer(Args a, std::size_t i) { return a.at(i).get<std::int64_t>(); }
inline bool boolean(Args a, std::size_t i) { return a.at(i).get<bool>(); }

}  // namespace tamrok::bind

namespace tamrok {

// One group per concern; bindings.cpp joins them into the table. A group with nothing bound
// yet returns an empty list.
std::vector<Binding> settingsBindings();      // binding_settings.cpp
std::vector<Binding> sessionBindings();       // binding_session.cpp
std::vector<Binding> contactBindings();       // binding_contacts.cpp
std::vector<Binding> notificationBindings();  // binding_notifications.cpp
std::vector<Binding> transferListBindings();  // binding_transfer_lists.cpp
std::vector<Binding> relayBindings();         // binding_relay.cpp

}  // namespace tamrok
