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
    // A whole replacement of the folder: a key missing from the text becomes empty. The theme
    // is SetTheme's and stays as it is. It stays in memory even when saving fails below.
    std::lock_guard lock(configMutex_);
    config->Theme = configData_->Theme;
    configData_ = std::make_shared<const AppConfig>(*config);
  }
  return saveConfig(*config);
}

Status App::SetTheme(const std::string& theme) {
  // Works signed out: the sign-in screen is themed too.
  if (!isThemeChoice(theme)) return Error("unknown theme: " + theme);
  AppConfig config;
  {
    std::lock_guard lock(configMutex_);
    config = *configData_;
    config.Theme = theme;
    configData_ = std::make_shared<const AppConfig>(config);
  }
  shellContext().applyTheme(theme);
  return saveConfig(config);
}

Status App::saveConfig(const AppConfig& config) const {
  return saveConfigFile(paths_.configDir, config);
}

}  // namespace tamrok
