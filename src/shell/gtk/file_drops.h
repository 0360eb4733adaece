#pragma once
// Remembers the local paths of the files being dragged over the web view, read from the drag's
// uri-list as GTK delivers it to the view, so that when the page reports a drop on its marked
// drop target the shell can hand the page their full paths. The paths belong to the drag they
// came from: a new drag over the view forgets them at once, whatever it carries, so a drag that
// was cancelled or dropped elsewhere can never lend its paths to a later drop.
// Not responsible for deciding where a drop lands (the runtime script does that in the page).

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.h"

namespace tamrok::shell::gtk {

class FileDrops {
 public:
  explicit FileDrops(WebKitWebView* view);
  FileDrops(const FileDrops&) = delete;
  FileDrops& operator=(const FileDrops&) = delete;

  // Main thread: the paths of the current drag, once; empty when it carried no local files.
  std::vector<std::string> takePaths();

 private:
  static gboolean onMotion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static void onDataReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint,
                             guint, gpointer self);
  // Makes `drag` the current one; a different drag than before starts with no paths.
  void follow(GdkDragContext* drag);

  // Held, not only compared: a context freed and another made at its address must not pass
  // for the same drag.
  GObjectPtr<GdkDragContext> drag_;
  std::vector<std::string> paths_;  // from drag_'s uri-list
  SignalConnection motion_;
  SignalConnection received_;
};

// Local paths of the file: addresses in a uri-list; other addresses are left out.
std::vector<std::string> localPathsOf(const char* const* uris);

}  // namespace tamrok::shell::gtk
