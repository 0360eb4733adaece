#pragma once
// The local settings record, stored as config.json in the settings folder.

#include <string>

namespace tamrok {

struct AppConfig {
  std::string DownloadDir;  // "download_dir"; empty when none is chosen
  // "theme": "light", "dark" or "system" (follow the desktop); empty in a file written before
  // there was a choice, which reads as "system".
  std::string Theme;

  bool operator==(const AppConfig&) const = default;
};

}  // namespace tamrok
