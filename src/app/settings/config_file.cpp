#include "app/settings/config_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "support/file_io.h"

namespace tamrok {
namespace {

constexpr std::string_view kDownloadDirKey = "download_dir";
constexpr std::string_view kThemeKey = "theme";

// The value of "download_dir", matched as every record key is; nullptr if absent.
const json::Value* findDownloadDir(const json::Value& object) {
  return json::findField(object, kDownloadDirKey);
}

namespace fs = std::filesystem;

// Where a save lands: config.json itself, or the file its link names, so a settings file kept
// elsewhere (a dotfiles checkout) stays linked instead of being replaced by a plain file.
fs::path saveTarget(const fs::path& path) {
  fs::path target = path;
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
    fs::path next = fs::read_symlink(target, ec);
    if (ec) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

// The temporary files of saves that will never finish: their process is gone, or they are far
// older than any save takes. Another process's save under way is left alone.
bool isStaleTemp(const std::string& name, std::string_view prefix, const fs::path& path) {
  std::string_view rest = std::string_view(name).substr(prefix.size());  // "PID-N"
  long pid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  const bool named = ec == std::errc() && end != rest.data() && *end == '-' && pid > 0;
  if (named && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
    return true;
  }
  struct stat info {};
  constexpr std::time_t kLongestSave = 60 * 60;
  return ::lstat(path.c_str(), &info) == 0 && info.st_mtime + kLongestSave < std::time(nullptr);
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

void removeStaleTemps(const fs::path& target) {
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string prefix = target.filename().string() + ".tmp-";
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return;
  std::vector<fs::path> stale;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    if (isStaleTemp(name, prefix, folder / name)) stale.push_back(folder / name);
  }
  for (const auto& path : stale) ::unlink(path.c_str());
}

// Makes the rename itself durable: without it a crash soon after a save can bring back the old
// file, or none at all on some file systems.
void syncFolderOf(const fs::path& file) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string configPath(const std::string& configDir) {
  (void)createFolders(configDir);  // a failure shows when the file is written
  return (std::filesystem::path(configDir) / "config.json").string();
}

AppConfig loadConfigFile(const std::string& configDir) {
  AppConfig config;
  const std::string path = configPath(configDir);
  removeStaleTemps(path);
  if (fs::path target = saveTarget(path); target != path) removeStaleTemps(target);
  auto text = readWholeFile(path);
  if (!text) return config;
  json::Value doc = json::Value::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return config;
  if (const json::Value* dir = findDownloadDir(doc); dir && dir->is_string()) {
    config.DownloadDir = dir->get<std::string>();
  }
  if (const json::Value* theme = json::findField(doc, kThemeKey); theme && theme->is_string()) {
    if (isThemeChoice(theme->get<std::string>())) config.Theme = theme->get<std::string>();
  }
  return config;
}

bool isThemeChoice(std::string_view theme) {
  return theme == "system" || theme == "light" || theme == "dark";
}

Result<std::string> encodeConfig(const AppConfig& config) {
  auto value = json::writeCompact(json::Value(config.DownloadDir));
  if (!value) return value.takeError();
  // A file with no theme chosen keeps the shape it had before there was a choice.
  if (config.Theme.empty()) return "{\n  \"download_dir\": " + *value + "\n}";
  auto theme = json::writeCompact(json::Value(config.Theme));
  if (!theme) return theme.takeError();
  return "{\n  \"download_dir\": " + *value + ",\n  \"theme\": " + *theme + "\n}";
}

Status saveConfigFile(const std::string& configDir, const AppConfig& config) {
  auto text = encodeConfig(config);
  if (!text) return text.takeError();
  const std::string path = configPath(configDir);
  const std::string target = saveTarget(path).string();

  // Each save writes its own temporary file beside the target, so two saves at once never
  // write into, or rename away, each other's file. Errors name the settings file only: the
  // temporary one is an internal detail.
  static std::atomic<unsigned> saveCounter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(saveCounter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Error(systemErrorText("open", path, errno));
  const std::string& bytes = *text;
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return Error(systemErrorText("write", path, err));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return Error(systemErrorText("write", path, err));
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Error(systemErrorText("write", path, err));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Error(systemErrorText("rename", path, err));
  }
  syncFolderOf(target);
  return {};
}

Result<AppConfig> decodeConfig(std::string_view text) {
  auto doc = json::readDocument(text);
  if (!doc) return doc.takeError();
  AppConfig config;
  if (doc->is_null()) return config;
  if (!doc->is_object()) {
    return Error("json: cannot decode " + std::string(doc->type_name()) + " into settings");
  }
  if (const json::Value* dir = findDownloadDir(*doc); dir && !dir->is_null()) {
    if (!dir->is_string()) {
      return Error("json: cannot decode " + std::string(dir->type_name()) +
                   " into \"download_dir\" (string)");
    }
    config.DownloadDir = dir->get<std::string>();
  }
  return config;
}

json::Value configToJson(const AppConfig& config) {
  json::Value v = json::Value::object();
  v["download_dir"] = config.DownloadDir;
  v["theme"] = config.Theme.empty() ? "system" : config.Theme;
  return v;
}

}  // namespace tamrok
