/*
 * Turns a page call, given as a method name and a JSON array of arguments, into a call on App, and
 * the outcome back into JSON or an error. callBound finds the entry in a table built once, checks
 * the arguments against its declared types and only then runs its lambda. The lambdas read
 * arguments by position and rely on those checks, so an entry's type list and its reads must
 * change together.
 */
#include "app/bindings.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "app/app.h"
#include "app/config_file.h"

namespace tamrok {
namespace {

using Args = const json::Value&;

// Adapters from an operation's C++ result to the JSON the page receives.
json::Value toJson(const std::string& s) { return json::Value(s); }
json::Value toJson(bool b) { return json::Value(b); }
json::Value toJson(const AppConfig& c) { return configToJson(c); }
json::Value toJson(const std::optional<std::vector<std::string>>& list) {
  // An absent list becomes null, while an empty one stays an empty array, so the page can tell
  // them apart.
  if (!list) return nullptr;
  return json::Value(*list);
}

template <class T>
Result<json::Value> answer(Result<T> r) {
  if (!r) return r.takeError();
  return toJson(r.value());
}
Result<json::Value> answer(Status s) {
  if (!s) return s.takeError();
  // Success without a value reaches the page as null.
  return json::Value(nullptr);
}

std::string str(Args a, std::size_t i) { return a.at(i).get<std::string>(); }

const char* typeName(ArgType t) {
  switch (t) {
    case ArgType::String:
      return "a string";
    case ArgType::Integer:
      return "an integer";
    case ArgType::Array:
      return "an array";
  }
  return "a value";
}

bool matches(const json::Value& v, ArgType t) {
  switch (t) {
    case ArgType::String:
      return v.is_string();
    case ArgType::Integer:
      if (v.is_number_integer() && !v.is_number_unsigned()) return true;
      // Unsigned values must fit a signed 64-bit integer: 9223372036854775807 passes,
      // 9223372036854775808 is refused.
      return v.is_number_unsigned() &&
             v.get<std::uint64_t>() <=
                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    case ArgType::Array:
      // Null counts as an array here, so an operation taking a list must cope with null.
      return v.is_array() || v.is_null();
  }
  return false;
}

std::vector<Binding> makeTable() {
  std::vector<Binding> t = {
      {"GetConfig", {}, [](App& app, Args) { return answer(Result<AppConfig>(app.GetConfig())); }},
      {"Greet",
       {ArgType::String},
       [](App& app, Args a) { return answer(Result<std::string>(app.Greet(str(a, 0)))); }},
      {"IsDir", {ArgType::String}, [](App& app, Args a) { return answer(app.IsDir(str(a, 0))); }},
      {"PickDirectory", {}, [](App& app, Args) { return answer(app.PickDirectory()); }},
      {"PickFile", {}, [](App& app, Args) { return answer(app.PickFile()); }},
      {"PickMultipleFiles", {}, [](App& app, Args) { return answer(app.PickMultipleFiles()); }},
      {"PickSaveLocation",
       {ArgType::String},
       [](App& app, Args a) { return answer(app.PickSaveLocation(str(a, 0))); }},
      {"UpdateConfig",
       {ArgType::String},
       [](App& app, Args a) { return answer(app.UpdateConfig(str(a, 0))); }},
  };
  std::sort(t.begin(), t.end(), [](const Binding& x, const Binding& y) { return x.name < y.name; });
  return t;
}

}  // namespace

const std::vector<Binding>& bindingTable() {
  // Initialised once even when several operation threads make the first call together, and only
  // read afterwards.
  static const std::vector<Binding> table = makeTable();
  return table;
}

Result<json::Value> callBound(App& app, std::string_view name, const json::Value& args) {
  const auto& table = bindingTable();
  auto it =
      std::find_if(table.begin(), table.end(), [&](const Binding& b) { return b.name == name; });
  if (it == table.end()) return Error(fmt::format("unknown method: {}", name));
  if (!args.is_array()) return Error(fmt::format("{}: arguments must be an array", name));
  // The count must match exactly: Greet with an empty array gives "Greet: expected 1 argument, got
  // 0".
  if (args.size() != it->args.size()) {
    return Error(fmt::format("{}: expected {} argument{}, got {}", name, it->args.size(),
                             it->args.size() == 1 ? "" : "s", args.size()));
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!matches(args[i], it->args[i])) {
      // Positions are reported from 1, so a number passed to Greet gives "Greet: argument 1 must
      // be a string".
      return Error(fmt::format("{}: argument {} must be {}", name, i + 1, typeName(it->args[i])));
    }
  }
  return it->invoke(app, args);
}

}  // namespace tamrok
