// The settings operations the page calls.
#include "app/app.h"
#include "app/settings/config_file.h"

namespace tamrok {

AppConfig App::GetConfig() const {
  std::lock_guard lock(configMutex_);
  return *configData_;
}

Status App::UpdateConfig(const std::string& text) {
  if (!isAuthenticated()) return Error("not authenticated");
  auto config = decodeConfig(text);
  if (!config) return config.takeError();
  {
    // A whole replacement: a key missing from the text becomes empty. It stays in memory even
    // when saving fails below.
    std::lock_guard lock(configMutex_);
    configData_ = std::make_shared<const AppConfig>(*config);
  }
  return saveConfig(*config);
}

Status App::saveConfig(const AppConfig& config) const {
  return saveConfigFile(paths_.configDir, config);
}

}  // namespace tamrok
