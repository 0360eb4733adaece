#include "shell/gtk/file_drops.h"

#include <memory>
#include <utility>

namespace tamrok::shell::gtk {

std::vector<std::string> localPathsOf(const char* const* uris) {
  std::vector<std::string> paths;
  for (; uris != nullptr && *uris != nullptr; ++uris) {
    std::unique_ptr<char, GFreeDeleter> path(g_filename_from_uri(*uris, nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  return paths;
}

FileDrops::FileDrops(WebKitWebView* view)
    : motion_(view, "drag-motion", G_CALLBACK(onMotion), this),
      received_(view, "drag-data-received", G_CALLBACK(onDataReceived), this) {}

std::vector<std::string> FileDrops::takePaths() { return std::exchange(paths_, {}); }

void FileDrops::follow(GdkDragContext* drag) {
  if (drag == drag_.get()) return;
  drag_ = GObjectPtr<GdkDragContext>::ref(drag);
  paths_.clear();
}

gboolean FileDrops::onMotion(GtkWidget*, GdkDragContext* drag, gint, gint, guint, gpointer self) {
  static_cast<FileDrops*>(self)->follow(drag);
  return FALSE;  // the view's own handling goes on
}

void FileDrops::onDataReceived(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* data,
                               guint, guint, gpointer self) {
  // WebKit asks for the drag's data as it enters the view, before the page sees a drop, one
  // target at a time: the drag's other targets leave its uri-list's paths alone.
  auto* drops = static_cast<FileDrops*>(self);
  drops->follow(drag);
  if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) {
    return;
  }
  std::unique_ptr<char*, GStrvDeleter> uris(gtk_selection_data_get_uris(data));
  drops->paths_ = localPathsOf(uris.get());
}

}  // namespace tamrok::shell::gtk
