// The native dialogs and the folder test. Dialogs are shown by the shell on the window's thread;
// these operations only block the calling thread until the user answers.
#include <sys/stat.h>

#include <cerrno>

#include "app/app.h"
#include "support/file_io.h"

namespace tamrok {
namespace {

std::string firstOrEmpty(const shell::DialogChoice& choice) {
  if (!choice || choice->empty()) return {};
  return choice->front();
}

}  // namespace

Result<shell::DialogChoice> App::showDialog(shell::DialogKind kind, std::string title,
                                            std::string suggestedName) {
  return shellContext().showDialog(
      shell::DialogRequest{kind, std::move(title), std::move(suggestedName)});
}

Result<std::string> App::PickDirectory() {
  auto choice = showDialog(shell::DialogKind::ChooseFolder, "Select a folder");
  if (!choice) return choice.takeError();
  return firstOrEmpty(*choice);
}

Result<std::string> App::PickSaveLocation(const std::string& suggestedName) {
  auto choice = showDialog(shell::DialogKind::SaveFile, "Save file", suggestedName);
  if (!choice) return choice.takeError();
  return firstOrEmpty(*choice);
}

Result<std::string> App::PickFile() {
  auto choice = showDialog(shell::DialogKind::OpenFile, "Select a file");
  if (!choice) return choice.takeError();
  return firstOrEmpty(*choice);
}

Result<std::optional<std::vector<std::string>>> App::PickMultipleFiles() {
  auto choice = showDialog(shell::DialogKind::OpenFiles, "Select files");
  if (!choice) return choice.takeError();
  // Cancelled reaches the page as null, not as an empty list.
  if (!*choice || (*choice)->empty()) return std::optional<std::vector<std::string>>{};
  return std::move(*choice);
}

Result<bool> App::IsDir(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return Error(systemErrorText("stat", path, errno));
  }
  return S_ISDIR(info.st_mode) != 0;
}

}  // namespace tamrok
