/*
 * Turns the settings record into JSON text and back, and replaces the settings file in one step.
 * There are two readers: loadConfigFile falls back to empty settings on bad content, while
 * decodeConfig returns an error the caller can show. Saving encodes first, then writes, syncs and
 * closes a temporary file, and renames it last, so a failure before the rename leaves the existing
 * file as it was.
 */
#include "app/settings/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "json/reader.h"
#include "json/writer.h"
#include "support/file_io.h"

namespace tamrok {
namespace {

constexpr std::string_view kDownloadDirKey = "download_dir";

// The value of "download_dir", matched as every record key is; nullptr if absent.
const json::Value* findDownloadDir(const json::Value& object) {
  return json::findField(object, kDownloadDirKey);
}

}  // namespace

std::string configPath(const std::string& configDir) {
  (void)createFolders(configDir);  // a failure shows when the file is written
  return (std::filesystem::path(configDir) / "config.json").string();
}

AppConfig loadConfigFile(const std::string& configDir) {
  AppConfig config;
  // configPath creates the folder even when the settings are only being read.
  auto text = readWholeFile(configPath(configDir));
  if (!text) return config;
  // With exceptions off, malformed text yields a discarded value, which is not an object and so
  // ends in the defaults below.
  json::Value doc = json::Value::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return config;
  if (const json::Value* dir = findDownloadDir(doc); dir && dir->is_string()) {
    config.DownloadDir = dir->get<std::string>();
  }
  return config;
}

Result<std::string> encodeConfig(const AppConfig& config) {
  // The JSON writer supplies the quotes and escapes, so a folder name containing a quote or
  // backslash still gives a valid file.
  auto value = json::writeCompact(json::Value(config.DownloadDir));
  if (!value) return value.takeError();
  return "{\n  \"download_dir\": " + *value + "\n}";
}

Status saveConfigFile(const std::string& configDir, const AppConfig& config) {
  auto text = encodeConfig(config);
  if (!text) return text.takeError();
  const std::string path = configPath(configDir);

  // Each save writes its own temporary file beside the target, so two saves at once never
  // write into, or rename away, each other's file. Errors name the settings file only: the
  // temporary one is an internal detail.
  static std::atomic<unsigned> saveCounter{0};
  std::string temp;
  int fd = -1;
  // O_EXCL refuses a name that already exists, such as one left behind by an earlier process with
  // the same id. In that case the next counter value is tried, config.json.tmp-4242-1 after
  // config.json.tmp-4242-0, up to 100 times. Other errors end the loop at once.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(saveCounter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Error(systemErrorText("open", path, errno));
  const std::string& bytes = *text;
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may take fewer bytes than offered: if 10 of 30 go out, the next round offers the
    // remaining 20.
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept before close and unlink, which may overwrite errno.
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return Error(systemErrorText("write", path, err));
    }
    written += static_cast<std::size_t>(n);
  }
  // Synced before the rename, so the final name does not come to point at data that has not been
  // flushed.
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
  // The temporary file is in the same folder, so the rename replaces the target whole: a reader
  // opens either the old file or the new one.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Error(systemErrorText("rename", path, err));
  }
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
  // A null counts as absent and leaves the folder empty, while a number such as 5 is refused.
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
  return v;
}

}  // namespace tamrok
