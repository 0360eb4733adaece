#include "app/transfers/folder_destination.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace tamrok {

std::string cleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(start, end - start);
    start = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);
      }
      continue;
    }
    kept.push_back(element);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (out.empty()) return ".";
  return out;
}

bool isLocalPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  const std::string cleaned = cleanPath(path);
  return cleaned != ".." && !cleaned.starts_with("../");
}

std::optional<std::string> folderFileDestination(const std::string& rootDir,
                                                 const std::string& folderName,
                                                 const std::string& relativePath) {
  // The manifest always uses "/", which is also this platform's separator.
  if (!isLocalPath(folderName) || !isLocalPath(relativePath)) return std::nullopt;
  std::string joined = rootDir;
  for (const std::string* part : {&folderName, &relativePath}) {
    if (!joined.empty()) joined += '/';
    joined += *part;
  }
  return cleanPath(joined);
}

bool hasLinkBelow(const std::string& rootDir, const std::string& dest) {
  const std::string base = cleanPath(rootDir);
  std::string rest;
  if (base == ".") {
    rest = dest;
  } else {
    const std::string prefix = base == "/" ? base : base + "/";
    if (!dest.starts_with(prefix)) return true;  // not below it at all: refuse as well
    rest = dest.substr(prefix.size());
  }
  std::string path = base == "." ? "" : (base == "/" ? "/" : base + "/");
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    path += rest.substr(start, end - start);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;  // missing: nothing below it either
    if (S_ISLNK(info.st_mode)) return true;
    path += '/';
    start = end + 1;
  }
  return false;
}

}  // namespace tamrok
