#pragma once
// The local settings record, stored as config.json in the settings folder.

#include <string>

namespace tamrok {

struct AppConfig {
  std::string DownloadDir;  // "download_dir"; empty when none is chosen

  bool operator==(const AppConfig&) const = default;
};

}  // namespace tamrok
