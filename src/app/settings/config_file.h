#pragma once
// Reading and writing config.json in the settings folder. Knows the file's shape and nothing
// about who may change the settings (that is UpdateConfig's business).

#include <string>
#include <string_view>

#include "app/settings/app_config.h"
#include "json/value.h"
#include "support/result.h"

namespace tamrok {

// Creates the settings folder (failure ignored) and returns the settings file's path.
std::string configPath(const std::string& configDir);

// Never fails: a missing, unreadable or malformed file gives empty settings.
AppConfig loadConfigFile(const std::string& configDir);

// Writes the settings through a temporary file renamed into place, so a crash mid-write never
// leaves a truncated file. Errors carry the file system's text.
Status saveConfigFile(const std::string& configDir, const AppConfig& config);

// The file's exact text: "{\n  \"download_dir\": \"...\"\n}" with no line feed at the end.
Result<std::string> encodeConfig(const AppConfig& config);

// Strict decoding for settings handed in by the page: the JSON reader's error text when the text
// is not JSON or "download_dir" is not a string. Unknown keys are ignored; null gives empty
// settings.
Result<AppConfig> decodeConfig(std::string_view text);

json::Value configToJson(const AppConfig& config);

}  // namespace tamrok
