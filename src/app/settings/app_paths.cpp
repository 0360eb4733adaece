/*
 * Derives the settings folder and the transfers folder from the home folder and an environment
 * lookup, then brings an older config.json into the new place. userPaths runs the whole chain: the
 * paths are computed first, and on non-Windows builds the old settings are adopted before the
 * paths are returned, so a caller that reads settings afterwards finds them there.
 */
#include "app/settings/app_paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/settings/config_file.h"
#include "support/home_dir.h"
#include "support/logger.h"

namespace tamrok {
namespace {

namespace fs = std::filesystem;

// The XDG rule: only an absolute path counts; anything else falls back to the default.
fs::path baseFolder(const EnvLookup& env, std::string_view name, const fs::path& fallback) {
  if (auto value = env(name); value && !value->empty() && fs::path(*value).is_absolute()) {
    return fs::path(*value);
  }
  return fallback;
}

bool fileExists(const fs::path& path) {
  // With an error code passed in, a path that cannot be examined counts as absent instead of
  // throwing.
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

EnvLookup processEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // A string_view need not end in a null byte, so getenv gets a std::string copy of the name.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

AppPaths xdgPaths(const std::string& home, const EnvLookup& env) {
  const fs::path base(home);
  // With home /home/u, XDG_CONFIG_HOME=/cfg and XDG_DATA_HOME unset, the result is /cfg/tamrok and
  // /home/u/.local/share/tamrok/transfers.
  fs::path config = baseFolder(env, "XDG_CONFIG_HOME", base / ".config");
  fs::path data = baseFolder(env, "XDG_DATA_HOME", base / ".local" / "share");
  return AppPaths{(config / "tamrok").string(), (data / "tamrok" / "transfers").string()};
}

AppPaths systemPaths(const std::string& home, const EnvLookup& env) {
#ifdef _WIN32
  (void)env;
  return AppPaths::fromHome(home);
#else
  return xdgPaths(home, env);
#endif
}

std::string oldSettingsDir(const std::string& home) { return AppPaths::fromHome(home).configDir; }

bool adoptOldSettings(const std::string& oldConfigDir, const std::string& newConfigDir) {
  if (oldConfigDir == newConfigDir) return false;
  if (fileExists(fs::path(newConfigDir) / "config.json")) return false;
  if (!fileExists(fs::path(oldConfigDir) / "config.json")) return false;
  AppConfig config = loadConfigFile(oldConfigDir);
  // A failed save leaves no config.json in the new folder, so the next call tries again.
  if (auto saved = saveConfigFile(newConfigDir, config); !saved) {
    log::warn("cannot carry the old settings over", {{"error", saved.error().text}});
    return false;
  }
  log::info("settings carried over", {{"from", oldConfigDir}, {"to", newConfigDir}});
  return true;
}

AppPaths userPaths() {
  const std::string home = homeDir();
  AppPaths paths = systemPaths(home, processEnvironment());
#ifndef _WIN32
  adoptOldSettings(oldSettingsDir(home), paths.configDir);
#endif
  return paths;
}

}  // namespace tamrok
