#pragma once
// What the application object may ask of the window that hosts it: events to the page,
// native dialogs, the system browser and the file manager. Each shell (the GTK window, the loopback
// devhost) implements this; nothing in app/ knows which one it talks to.

#include <optional>
#include <string>
#include <vector>

#include "json/value.h"
#include "net/request_url.h"
#include "records/page_event.h"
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

// emitEvent (from records::PageEventSink) queues an event for the page. Callable from any
// thread; events reach the page in the order they were emitted and none is dropped but
// progress superseded by a newer report of the same key (event_queue.h).
class ShellContext : public records::PageEventSink {
 public:
  // Shows a native dialog owned by the window and blocks the calling thread (never the
  // window's own thread) until the user answers. Errors are the dialog's own failures.
  virtual Result<DialogChoice> showDialog(const DialogRequest& request) = 0;

  // Opens a web address (net::isWebAddress) in the system browser without a command shell;
  // anything else is ignored, whoever asks.
  void openInBrowser(const std::string& url) {
    if (net::isWebAddress(url)) openInBrowserImpl(url);
  }

  // Shows a file or folder selected in the desktop's file manager, never opening the item
  // itself. The caller passes an absolute path that exists. Errors are the desktop's failures.
  // A shell without a desktop to show it in refuses.
  virtual Status showInFolder(const std::string& path) {
    (void)path;
    return Error("this window cannot show files in a folder");
  }

 protected:
  // The shell's own way to the browser; `url` is a web address.
  virtual void openInBrowserImpl(const std::string& url) = 0;
};

}  // namespace tamrok::shell
