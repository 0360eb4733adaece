#pragma once
// The table of operations the page may call by name, with the JSON type of each argument.
// Shells call callBound(); it checks the arguments against the table and never calls an
// operation with a wrong count or type.

#include <functional>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "support/result.h"

namespace tamrok {

class App;

// Id: a string that names a record on the service (a user, a transfer, a notification). It is
// refused when empty, before any request: an empty ID would address the collection itself
// (DELETE /contacts/ instead of /contacts/ID).
enum class ArgType { String, Id, Integer, Bool, Array };

struct Binding {
  std::string_view name;
  std::vector<ArgType> args;
  // Receives arguments already checked; returns the operation's JSON result (null when the
  // operation has no value) or its error.
  std::function<Result<json::Value>(App&, const json::Value& args)> invoke;
};

const std::vector<Binding>& bindingTable();

// The table's row for `name`, or nullptr.
const Binding* findBinding(std::string_view name);

// Whether `args` (the page's JSON) fits the row: an array of the row's length whose members
// have the row's JSON types. Fails with the argument error callBound() gives the page.
Status checkArguments(const Binding& binding, const json::Value& args);

// Calls `name` with `args` (a JSON array). Fails with "unknown method: NAME" for a name not in
// the table, and with an argument error (nothing called) for a wrong count or JSON type.
Result<json::Value> callBound(App& app, std::string_view name, const json::Value& args);

}  // namespace tamrok
