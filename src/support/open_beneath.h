#pragma once
// Opening files and folders named by a relative path below a folder the user chose, so that
// nothing in the path can lead outside it: each component is opened on its own with openat and
// O_NOFOLLOW, so a symbolic link anywhere in the path (not only the last component, which is all
// O_NOFOLLOW guards on a whole path) is refused, and so is "..". Folder handles are O_PATH
// handles: usable with the *at calls, and needing only search permission on the folder. A file is
// looked at through an O_PATH handle before it is opened for reading, so a device or pipe is
// refused without being opened (opening a serial port changes its lines; a pipe can wait for a
// writer).
//
// Responsible for the opening only: what is read or written, and what the names mean to the
// transfer, belong to the callers.

#include <string>
#include <string_view>

#include "support/file_handle.h"
#include "support/result.h"

namespace tamrok {

enum class MissingFolders { Fail, Create };

// Opens the folder `relative` below the open folder `base` ("" or "." is `base` itself, opened
// again). With MissingFolders::Create, folders that do not exist are made with mode 0755 (less
// the umask), one at a time.
// Errors: "not below the chosen folder: REL" for an absolute path or a ".." component,
// "symbolic link in the path: REL" for a link among the components, otherwise the system's text
// for the component that failed ("open REL: not a directory"), naming the folder as `shown`
// when given (the full path the user knows).
Result<FileHandle> openFolderBeneath(int base, std::string_view relative,
                                     MissingFolders missing = MissingFolders::Fail,
                                     std::string_view shown = {});

// Opens the regular file `relative` below the open folder `base` for reading (blocking reads).
// Errors as openFolderBeneath, plus "not a regular file: REL" for a device, pipe, socket or
// folder, and "symbolic link in the path: REL" when the file itself is a link. The system's
// texts name the file as `shown` when given (the full path the user knows), else as REL.
Result<FileHandle> openFileBeneath(int base, std::string_view relative,
                                   std::string_view shown = {});

// True for the refusals above that mean the path leads outside the folder ("not below the
// chosen folder", "symbolic link in the path"), as opposed to a folder that is missing or that
// the system would not open.
bool leadsOutside(const Error& error);

// Opens `path` (the chosen folder itself, which may be reached through links) as a folder handle
// for the calls above.
Result<FileHandle> openChosenFolder(const std::string& path);

// Folder handles from the calls above name a folder without reading it (O_PATH), so fsync(2)
// refuses them. This syncs the folder's entries through a readable handle of its own, and does
// nothing for a folder the user may not read (its entries then reach the disk when the system
// writes them back).
void syncFolder(int folder);

}  // namespace tamrok
