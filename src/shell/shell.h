#pragma once
// What the application object may ask of the window that hosts it: events to the page,
// native dialogs, the system browser and the file manager. Each shell (the GTK window, the loopback
// devhost) implements this; nothing in app/ knows which one it talks to.

#include <optional>
#include <string>
#include <vector>

#include "json/value.h"
#include "support/result.h"

namespace tamrok::shell {

enum class DialogKind { ChooseFolder, OpenFile, OpenFiles, SaveFile };

struct DialogRequest {
  DialogKind kind = DialogKind::OpenFile;
  std::string title;
  std::string suggestedName;  // SaveFile only
};

// The user's choice: no value means cancelled. Single dialogs hold exactly one path.
using DialogChoice = std::optional<std::vector<std::string>>;

class ShellContext {
 public:
  virtual ~ShellContext() = default;

  // Queues an event for the page. Callable from any thread; events reach the page in the
  // order they were emitted and none is dropped.
  virtual void emitEvent(const std::string& name, const std::optional<json::Value>& payload) = 0;

  // Shows a native dialog owned by the window and blocks the calling thread (never the
  // window's own thread) until the user answers. Errors are the dialog's own failures.
  virtual Result<DialogChoice> showDialog(const DialogRequest& request) = 0;

  // Opens an address in the system browser without a command shell.
  virtual void openInBrowser(const std::string& url) = 0;

  // Shows a file or folder selected in the desktop's file manager, never opening the item
  // itself. The caller passes an absolute path that exists. Errors are the desktop's failures.
  // A shell without a desktop to show it in refuses.
  virtual Status showInFolder(const std::string& path) {
    (void)path;
    return Error("this window cannot show files in a folder");
  }
};

}  // namespace tamrok::shell
