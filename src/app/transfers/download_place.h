#pragma once
// Where one download writes: the folder that holds its destination, reached once and from then
// on used only by its handle, and the names of the destination, the partial file and its
// validator inside it. A file of a received folder reaches that folder from the chosen folder
// one component at a time (support/open_beneath.h): a link or ".." below the chosen folder is
// refused whenever it appears, and a link swapped in after the folder was opened redirects
// nothing. The chosen folder itself, like a file's place picked in a save dialog, is the user's
// choice and is reached by its path, links and all.
//
// Missing folders are made only when the first byte is due (a refused or failed request leaves
// no empty folders behind). What goes into the files is download_sink.cpp's; which names a
// received folder's files get is folder_destination.h's.

#include <string>

#include "app/transfers/partial_file.h"
#include "support/file_handle.h"
#include "support/open_beneath.h"
#include "support/result.h"

namespace tamrok {

// A folder the user chose, opened once by its path for every download below it.
class ChosenFolder {
 public:
  explicit ChosenFolder(std::string path);

  // The open folder. With MissingFolders::Create, the folder and those above it are made when
  // missing. Errors read "mkdir: ...". The handle is kept from the first success on.
  Result<int> open(MissingFolders missing);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  FileHandle handle_;
};

class DownloadPlace {
 public:
  // The file `destPath` (as the user and the ledger know it) named `destName` in the folder
  // `parent` below `chosen` ("" for `chosen` itself). `chosen` outlives this place.
  DownloadPlace(ChosenFolder& chosen, std::string parent, std::string destName,
                std::string destPath, PartialPaths partial);
  DownloadPlace(const DownloadPlace&) = delete;
  DownloadPlace& operator=(const DownloadPlace&) = delete;

  // The place of a file the user picked by its full path: its folder is the chosen one.
  static DownloadPlace picked(ChosenFolder& folder, const std::string& destPath,
                              const std::string& transferID);

  // The folder holding the destination; the handle is kept from the first success on, so
  // every later step (the partial file, the rename, the folder's sync) happens in the folder
  // that was checked. Errors are final texts: "destination outside the chosen folder" for a
  // path that leads outside, "mkdir: ..." for a folder that could not be made or opened.
  Result<int> folder(MissingFolders missing);

  // True when the folders between the chosen folder and the destination, or the destination
  // itself, lead outside the chosen folder as they stand now. Missing folders lead nowhere.
  // Looks without keeping anything: the check that counts is folder()'s, when writing begins.
  bool leadsOutsideNow();

  // The folder as it stands now, looked up without keeping the handle or making anything:
  // invalid when it is missing or refused. For looks at a kept partial file before a request.
  FileHandle lookUpNow();

  const std::string& destName() const { return destName_; }
  const std::string& destPath() const { return destPath_; }
  const PartialPaths& partial() const { return partial_; }

 private:
  Result<FileHandle> openBelow(MissingFolders missing);

  ChosenFolder& chosen_;
  std::string parent_;
  std::string destName_;
  std::string destPath_;
  PartialPaths partial_;
  FileHandle handle_;
};

}  // namespace tamrok
