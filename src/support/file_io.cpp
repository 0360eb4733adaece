#include "support/file_io.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tamrok {

std::optional<std::string> readWholeFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::string systemErrorText(const std::string& op, const std::string& path, int err) {
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return op + " " + path + ": " + text;
}

Status createFolders(const std::string& dir) {
  // Settings and transfers are the user's own: group and others get no write permission
  // whatever the umask.
  struct stat info {};
  if (::stat(dir.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return Error(systemErrorText("mkdir", dir, ENOTDIR));
  }
  const std::string parent = parentFolderOf(dir);
  if (parent != dir) {
    if (Status s = createFolders(parent); !s) return s;
  }
  if (::mkdir(dir.c_str(), 0755) != 0) {
    const int err = errno;
    // Made meanwhile by someone else, or "a/." style names: fine when it is a folder now.
    if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return Error(systemErrorText("mkdir", dir, err));
  }
  return {};
}

std::string parentFolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace tamrok
