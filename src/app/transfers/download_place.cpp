/*
 * Reaches a download's folder in two stages: the chosen folder is opened by its path, then the
 * parent below it from that handle. Each stage caches its handle on first success, so later calls
 * ignore their MissingFolders argument and return the same descriptor, which stays owned here. The
 * two lookups for the present state leave the place's own handle unset.
 */
#include "app/transfers/download_place.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/file_io.h"

namespace tamrok {

// An empty path becomes ".", the working folder.
ChosenFolder::ChosenFolder(std::string path) : path_(path.empty() ? "." : std::move(path)) {}

Result<int> ChosenFolder::open(MissingFolders missing) {
  if (handle_.valid()) return handle_.get();
  if (missing == MissingFolders::Create) {
    if (Status made = createFolders(path_); !made) return Error::wrap("mkdir", made.takeError());
  }
  auto opened = openChosenFolder(path_);
  if (!opened) return Error::wrap("mkdir", opened.takeError());
  handle_ = std::move(*opened);
  return handle_.get();
}

DownloadPlace::DownloadPlace(ChosenFolder& chosen, std::string parent, std::string destName,
                             std::string destPath, PartialPaths partial)
    : chosen_(chosen),
      parent_(std::move(parent)),
      destName_(std::move(destName)),
      destPath_(std::move(destPath)),
      partial_(std::move(partial)) {}

DownloadPlace DownloadPlace::picked(ChosenFolder& folder, const std::string& destPath,
                                    const std::string& transferID) {
  const std::size_t slash = destPath.find_last_of('/');
  std::string name = slash == std::string::npos ? destPath : destPath.substr(slash + 1);
  // The empty parent makes the chosen folder itself the destination's folder: "/d/a.txt" gives the
  // name "a.txt", and a path without a slash is the name whole.
  return DownloadPlace(folder, "", std::move(name), destPath,
                       PartialPaths::forDownload(destPath, transferID));
}

Result<FileHandle> DownloadPlace::openBelow(MissingFolders missing) {
  Result<int> base = chosen_.open(missing);
  if (!base) return base.takeError();
  return openFolderBeneath(*base, parent_, missing);
}

Result<int> DownloadPlace::folder(MissingFolders missing) {
  if (handle_.valid()) return handle_.get();
  Result<int> base = chosen_.open(missing);
  if (!base) return base.takeError();
  const std::string shown =
      parent_.empty() || parent_ == "." ? chosen_.path() : chosen_.path() + "/" + parent_;
  auto opened = openFolderBeneath(*base, parent_, missing, shown);
  if (!opened) {
    // Tested before takeError() gives the error away; this refusal carries no "mkdir" prefix.
    if (leadsOutside(opened.error())) return Error("destination outside the chosen folder");
    return Error::wrap("mkdir", opened.takeError());
  }
  handle_ = std::move(*opened);
  return handle_.get();
}

bool DownloadPlace::leadsOutsideNow() {
  auto opened = openBelow(MissingFolders::Fail);
  if (!opened) return leadsOutside(opened.error());
  struct stat info {};
  // A link at the destination counts as outside wherever it points; a name that does not exist yet
  // does not.
  return ::fstatat(opened->get(), destName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(info.st_mode);
}

FileHandle DownloadPlace::lookUpNow() {
  // A duplicate, so the caller closing its handle leaves the kept one open.
  if (handle_.valid()) return FileHandle(::fcntl(handle_.get(), F_DUPFD_CLOEXEC, 0));
  auto opened = openBelow(MissingFolders::Fail);
  if (!opened) return FileHandle();
  return std::move(*opened);
}

}  // namespace tamrok
