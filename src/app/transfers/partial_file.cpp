/*
 * Names, measures and removes the two files of an unfinished download: its data and the validator
 * stored with it. The names depend only on the destination path and the transfer ID, so a later
 * run finds the same files without any record of them. The functions ending in "At" work inside an
 * already open folder, and the path forms of the size and validator reads pass AT_FDCWD to them.
 * Sizes and validators are taken from regular files only, never through a symbolic link at the
 * final name.
 */
#include "app/transfers/partial_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "support/file_handle.h"
#include "support/file_io.h"

namespace tamrok {
namespace {

// FNV-1a, 64 bits: the name only has to tell apart the downloads of one folder, it guards
// nothing (a planted file with the same name is checked like any partial file).
std::uint64_t nameHash(const std::string& destPath, const std::string& transferID) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto mix = [&h](const std::string& text) {
    for (const unsigned char c : text) {
      h ^= c;
      h *= 0x100000001b3ULL;
    }
  };
  mix(destPath);
  h ^= 0;  // the separator byte, so ("ab","c") and ("a","bc") differ
  // XOR with 0 changes nothing; this multiplication is what marks the border between the two
  // texts.
  h *= 0x100000001b3ULL;
  mix(transferID);
  return h;
}

constexpr std::size_t kValidatorLimit = 1024;

}  // namespace

PartialPaths PartialPaths::forDownload(const std::string& destPath, const std::string& transferID) {
  // Sixteen zero-padded hex digits and the terminating NUL.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(nameHash(destPath, transferID)));
  const std::string base = parentFolderOf(destPath) + "/.tamrok-" + hex + ".part";
  return PartialPaths{base, base + "-validator"};
}

// Without a slash, npos + 1 wraps to 0 and the whole string is returned.
std::string PartialPaths::dataName() const { return data.substr(data.find_last_of('/') + 1); }

std::string PartialPaths::validatorName() const {
  return validator.substr(validator.find_last_of('/') + 1);
}

std::int64_t partialSize(const std::string& path) { return partialSizeAt(AT_FDCWD, path); }

std::int64_t partialSizeAt(int dir, const std::string& name) {
  struct stat info {};
  // A link is examined itself, so it fails the regular-file test; 0 stands for a missing file as
  // well as an empty one.
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
    return 0;
  }
  return static_cast<std::int64_t>(info.st_size);
}

std::optional<std::string> readValidator(const std::string& path) {
  return readValidatorAt(AT_FDCWD, path);
}

std::optional<std::string> readValidatorAt(int dir, const std::string& name) {
  // O_NONBLOCK keeps the open from hanging on a FIFO before fstat can reject it.
  FileHandle fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // One byte over the limit, so a file that is too long reads as 1025 bytes and is refused instead
  // of being cut short.
  char buffer[kValidatorLimit + 1];
  const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) > kValidatorLimit) return std::nullopt;
  std::string value(buffer, static_cast<std::size_t>(n));
  // Only what a header value may hold; anything else is a damaged file, not a validator.
  for (const unsigned char c : value) {
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  }
  return value;
}

void writeValidatorAt(int dir, const std::string& name, const std::string& value) {
  // A value that can't be stored also removes the earlier one, which would otherwise be taken to
  // describe the new data.
  if (value.empty() || value.size() > kValidatorLimit) {
    ::unlinkat(dir, name.c_str(), 0);
    return;
  }
  FileHandle fd(::openat(dir, name.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!fd.valid()) return;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // A short write counts as a failure, since a truncated validator could still read as a valid
  // one.
  if (::write(fd.get(), value.data(), value.size()) != static_cast<ssize_t>(value.size())) {
    fd.reset();
    ::unlinkat(dir, name.c_str(), 0);
  }
}

void removePartial(const PartialPaths& paths) {
  ::unlink(paths.data.c_str());
  ::unlink(paths.validator.c_str());
}

// Only the last path elements are used, because dir already stands for the folder that holds both
// files.
void removePartialAt(int dir, const PartialPaths& paths) {
  ::unlinkat(dir, paths.dataName().c_str(), 0);
  ::unlinkat(dir, paths.validatorName().c_str(), 0);
}

}  // namespace tamrok
