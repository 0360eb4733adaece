#include "support/open_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "support/file_io.h"

namespace tamrok {
namespace {

constexpr std::string_view kNotBelow = "not below the chosen folder: ";
constexpr std::string_view kLinkInPath = "symbolic link in the path: ";

// The components of `relative`, without empty ones and ".". Fails for an absolute path and
// for "..", which are the two ways a name can point outside the folder without a link.
Result<std::vector<std::string>> componentsOf(std::string_view relative) {
  if (!relative.empty() && relative.front() == '/') {
    return Error(std::string(kNotBelow) + std::string(relative));
  }
  const std::string whole(relative);
  std::vector<std::string> parts;
  while (!relative.empty()) {
    const auto slash = relative.find('/');
    std::string_view part = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return Error(std::string(kNotBelow) + whole);
    parts.emplace_back(part);
  }
  return parts;
}

// Why opening `name` in `dir` with O_NOFOLLOW failed with `err`: a link gets its own text, as
// O_NOFOLLOW reports it as ELOOP (or ENOTDIR with O_DIRECTORY) like any other failure.
Error openFailure(int dir, const std::string& name, int err, std::string_view relative,
                  std::string_view shown) {
  struct stat info {};
  if ((err == ELOOP || err == ENOTDIR) &&
      ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return Error(std::string(kLinkInPath) + std::string(relative));
  }
  return Error(systemErrorText("open", std::string(shown.empty() ? relative : shown), err));
}

// Folder handles are O_PATH: they only name a folder for the *at calls, which need search
// permission alone, so a folder the user may enter and write but not list (a drop box, mode
// 0300) works as it does through a path.
constexpr int kFolderHandle = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The system's texts name the folder as `shown` when given, else as `relative`.
Result<FileHandle> openFolderIn(int dir, const std::string& name, MissingFolders missing,
                                std::string_view relative, std::string_view shown = {}) {
  const std::string named(shown.empty() ? relative : shown);
  constexpr int kFlags = kFolderHandle | O_NOFOLLOW;
  FileHandle next(::openat(dir, name.c_str(), kFlags));
  if (!next.valid() && errno == ENOENT && missing == MissingFolders::Create) {
    if (::mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST) {
      return Error(systemErrorText("mkdir", named, errno));
    }
    next = FileHandle(::openat(dir, name.c_str(), kFlags));  // a link made meanwhile is refused
  }
  if (!next.valid()) return openFailure(dir, name, errno, relative, shown);
  return next;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void syncFolder(int folder) {
  FileHandle readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.valid()) ::fsync(readable.get());
}

bool leadsOutside(const Error& error) {
  return error.text.starts_with(kNotBelow) || error.text.starts_with(kLinkInPath);
}

Result<FileHandle> openChosenFolder(const std::string& path) {
  FileHandle folder(::open(path.c_str(), kFolderHandle));
  if (!folder.valid()) return Error(systemErrorText("open", path, errno));
  return folder;
}

Result<FileHandle> openFolderBeneath(int base, std::string_view relative, MissingFolders missing,
                                     std::string_view shown) {
  auto parts = componentsOf(relative);
  if (!parts) return parts.takeError();
  FileHandle current(::openat(base, ".", kFolderHandle));
  if (!current.valid()) return Error(systemErrorText("open", ".", errno));
  for (const std::string& part : *parts) {
    auto next = openFolderIn(current.get(), part, missing, relative, shown);
    if (!next) return next.takeError();
    current = std::move(*next);
  }
  return current;
}

Result<FileHandle> openFileBeneath(int base, std::string_view relative, std::string_view shown) {
  const std::string named(shown.empty() ? relative : shown);
  auto parts = componentsOf(relative);
  if (!parts) return parts.takeError();
  if (parts->empty()) return Error("not a regular file: " + std::string(relative));
  const std::string name = parts->back();
  parts->pop_back();

  FileHandle parent(::openat(base, ".", kFolderHandle));
  if (!parent.valid()) return Error(systemErrorText("open", ".", errno));
  for (const std::string& part : *parts) {
    auto next = openFolderIn(parent.get(), part, MissingFolders::Fail, relative);
    if (!next) return next.takeError();
    parent = std::move(*next);
  }

  // An O_PATH handle opens nothing: what it names is looked at before anything is opened.
  FileHandle handle(::openat(parent.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!handle.valid()) return Error(systemErrorText("open", named, errno));
  struct stat seen {};
  if (::fstat(handle.get(), &seen) != 0) return Error(systemErrorText("stat", named, errno));
  if (S_ISLNK(seen.st_mode)) return Error(std::string(kLinkInPath) + std::string(relative));
  if (!S_ISREG(seen.st_mode)) return Error("not a regular file: " + std::string(relative));

  // Reopening the handle itself reads exactly the file looked at, even if the name has been
  // replaced since. Without /proc, the name is opened again and checked to be the same file.
  constexpr int kRead = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  const std::string viaProc = "/proc/self/fd/" + std::to_string(handle.get());
  FileHandle file(::open(viaProc.c_str(), kRead));
  if (!file.valid()) file = FileHandle(::openat(parent.get(), name.c_str(), kRead | O_NOFOLLOW));
  if (!file.valid()) return Error(systemErrorText("open", named, errno));
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return Error(systemErrorText("stat", named, errno));
  if (!S_ISREG(opened.st_mode) || !sameFile(seen, opened)) {
    return Error("not a regular file: " + std::string(relative));
  }
  // Reads of a regular file never wait anyway; blocking mode keeps read(2)'s plain meaning.
  if (const int flags = ::fcntl(file.get(), F_GETFL); flags >= 0) {
    ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  return file;
}

}  // namespace tamrok
