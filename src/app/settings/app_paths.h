#pragma once
// Where this user's settings file and default storage folder live on this system. On Linux
// (and any non-Windows build) they follow the XDG base directories; a Windows build keeps the
// profile layout of AppPaths::fromHome. The choice is made at compile time; callers use
// systemPaths() or userPaths() and never name a layout.
//
// Not responsible for creating the folders (the App does that) nor for the settings file's
// shape (config_file.h).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"

namespace tamrok {

// Reads one environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
EnvLookup processEnvironment();

// $XDG_CONFIG_HOME/tamrok and $XDG_DATA_HOME/tamrok/transfers. A value that is not an absolute
// path (empty or relative) is ignored, and the default under home is used instead:
// home/.config/tamrok and home/.local/share/tamrok/transfers. An empty home gives those
// defaults relative to the working folder, as the Windows layout does.
AppPaths xdgPaths(const std::string& home, const EnvLookup& env);

// The layout of this build: xdgPaths on Linux, AppPaths::fromHome on Windows.
AppPaths systemPaths(const std::string& home, const EnvLookup& env);

// The settings folder earlier Linux builds used (the Windows layout under the Linux home).
std::string oldSettingsDir(const std::string& home);

// When `newConfigDir` holds no config.json and `oldConfigDir` does, reads the old file's
// setting and saves it into the new folder; the old file is left alone. Once the new file
// exists the old one is never read again. True when a setting was carried over.
bool adoptOldSettings(const std::string& oldConfigDir, const std::string& newConfigDir);

// systemPaths for the process's user and environment, with the old settings adopted (Linux).
AppPaths userPaths();

}  // namespace tamrok
