#include "support/folder_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "support/file_io.h"

namespace tamrok {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

WalkKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return WalkKind::File;
  if (S_ISLNK(mode)) return WalkKind::Link;
  return WalkKind::Special;
}

std::string joinPath(const std::string& base, const std::string& name) {
  if (!base.empty() && base.back() == '/') return base + name;
  return base + "/" + name;
}

// The names in one folder (without "." and ".."), sorted by byte value.
Result<std::vector<std::string>> listNames(const std::string& dir) {
  DirHandle handle(opendir(dir.c_str()));
  if (!handle) return Error(systemErrorText("open", dir, errno));
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(handle.get());
    if (entry == nullptr) {
      if (errno != 0) return Error(systemErrorText("readdir", dir, errno));
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // std::string compares as unsigned bytes through char_traits<char>::compare (memcmp).
  std::sort(names.begin(), names.end());
  return names;
}

Status walkInto(const std::string& dir, const std::string& relative, std::vector<WalkEntry>& out) {
  Result<std::vector<std::string>> names = listNames(dir);
  if (!names) return names.takeError();
  for (const std::string& name : *names) {
    const std::string path = joinPath(dir, name);
    const std::string rel = relative.empty() ? name : relative + "/" + name;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) continue;
      return Error(systemErrorText("lstat", path, errno));
    }
    if (S_ISDIR(info.st_mode)) {
      if (Status s = walkInto(path, rel, out); !s) return s;
      continue;
    }
    out.push_back(
        WalkEntry{path, rel, static_cast<std::int64_t>(info.st_size), kindOf(info.st_mode)});
  }
  return {};
}

}  // namespace

Result<std::vector<WalkEntry>> walkFolder(const std::string& root) {
  // The root is followed when it is a link: the user picked it as a folder (IsDir follows
  // links too), and only the entries under it are taken as they are.
  struct stat info {};
  if (stat(root.c_str(), &info) != 0) return Error(systemErrorText("stat", root, errno));
  std::vector<WalkEntry> out;
  if (!S_ISDIR(info.st_mode)) {
    out.push_back(
        WalkEntry{root, ".", static_cast<std::int64_t>(info.st_size), kindOf(info.st_mode)});
    return out;
  }
  if (Status s = walkInto(root, "", out); !s) return s.takeError();
  return out;
}

}  // namespace tamrok
