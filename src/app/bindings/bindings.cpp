/*
 * Joins the groups' rows into one table and runs an operation by the name and JSON arguments it is
 * given. callBound() finds the row, has checkArguments() compare the arguments with it, and only
 * then invokes the row's lambda, which reads the arguments by index and relies on that check.
 * matches() decides on a type and typeName() words the refusal; both switch over ArgType, so a new
 * type needs a case in each.
 */
#include "app/bindings/bindings.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <limits>

#include "app/app.h"
#include "app/bindings/binding_support.h"

namespace tamrok {
namespace {

const char* typeName(ArgType t) {
  switch (t) {
    case ArgType::String:
    case ArgType::Id:
      return "a string";
    case ArgType::Integer:
      return "an integer";
    case ArgType::Bool:
      return "a boolean";
    case ArgType::Array:
      return "an array";
  }
  return "a value";
}

bool matches(const json::Value& v, ArgType t) {
  switch (t) {
    case ArgType::String:
    case ArgType::Id:
      return v.is_string();
    case ArgType::Integer:
      // integer() reads an int64, so an unsigned value passes only up to 9223372036854775807; one
      // more is refused here instead of wrapping to a negative number.
      if (v.is_number_integer() && !v.is_number_unsigned()) return true;
      return v.is_number_unsigned() &&
             v.get<std::uint64_t>() <=
                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    case ArgType::Bool:
      return v.is_boolean();
    case ArgType::Array:
      // Null passes for an array, so an operation with an Array argument must cope with null as
      // well as a list.
      return v.is_array() || v.is_null();
  }
  return false;
}

std::vector<Binding> makeTable() {
  std::vector<Binding> t;
  for (auto group : {settingsBindings, sessionBindings, contactBindings, notificationBindings,
                     transferListBindings, relayBindings}) {
    auto part = group();
    std::move(part.begin(), part.end(), std::back_inserter(t));
  }
  // Names must be unique across the groups: findBinding() takes the first match, and std::sort
  // promises no order between equal names.
  std::sort(t.begin(), t.end(), [](const Binding& x, const Binding& y) { return x.name < y.name; });
  return t;
}

}  // namespace

// Built on the first call and never changed afterwards, so the row pointers findBinding() hands
// out stay valid.
const std::vector<Binding>& bindingTable() {
  static const std::vector<Binding> table = makeTable();
  return table;
}

const Binding* findBinding(std::string_view name) {
  const auto& table = bindingTable();
  auto it =
      std::find_if(table.begin(), table.end(), [&](const Binding& b) { return b.name == name; });
  return it == table.end() ? nullptr : &*it;
}

Status checkArguments(const Binding& binding, const json::Value& args) {
  const auto name = binding.name;
  if (!args.is_array()) return Error(fmt::format("{}: arguments must be an array", name));
  // The count is settled before the loop, which uses one index for both lists.
  if (args.size() != binding.args.size()) {
    return Error(fmt::format("{}: expected {} argument{}, got {}", name, binding.args.size(),
                             binding.args.size() == 1 ? "" : "s", args.size()));
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!matches(args[i], binding.args[i])) {
      return Error(
          fmt::format("{}: argument {} must be {}", name, i + 1, typeName(binding.args[i])));
    }
    // matches() has already established a string, so get_ref cannot fail here.
    if (binding.args[i] == ArgType::Id && args[i].get_ref<const std::string&>().empty()) {
      return Error(fmt::format("{}: argument {} must be a non-empty ID", name, i + 1));
    }
  }
  return {};
}

Result<json::Value> callBound(App& app, std::string_view name, const json::Value& args) {
  const Binding* binding = findBinding(name);
  if (!binding) return Error(fmt::format("unknown method: {}", name));
  if (auto checked = checkArguments(*binding, args); !checked) return checked.takeError();
  return binding->invoke(app, args);
}

}  // namespace tamrok
