#pragma once
// The JSON value type used across the process. Objects keep their keys in insertion order,
// so records written for the page come out in their declared field order.

#include <nlohmann/json.hpp>

namespace tamrok::json {
using Value = nlohmann::ordered_json;
}
