#include "shell/gtk/desktop_application.h"

#include <string>
#include <string_view>

#include "shell/embedded_page.h"
#include "shell/gtk/desktop_notifications.h"
#include "shell/gtk/startup_timeline.h"
#include "shell/gtk/window_raise.h"
#include "support/logger.h"

namespace tamrok::shell::gtk {
namespace {

// The artwork the page also uses, laid into the executable, so the window has its icon even
// when the icon theme does not hold it (a build that is not installed).
GObjectPtr<GdkPixbuf> embeddedIcon() {
  auto file = findEmbeddedFile("/icon.png");
  if (!file) return {};
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  bool ok = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(file->data.data()), file->data.size(), nullptr);
  ok = gdk_pixbuf_loader_close(loader.get(), nullptr) && ok;
  if (!ok) return {};
  return GObjectPtr<GdkPixbuf>::ref(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

}  // namespace

DesktopApplication::DesktopApplication(const std::vector<std::string>& handOver) {
  // WM_CLASS "tamrok", "Tamrok": what the desktop entry's StartupWMClass names.
  if (g_get_prgname() == nullptr) g_set_prgname("tamrok");
  if (!gtk_init_check(nullptr, nullptr)) return;  // the shell reports the missing display
  markTimeline("gtk init");
  g_set_application_name("Tamrok");
  gtk_window_set_default_icon_name("tamrok");

  application_ =
      GObjectPtr<GtkApplication>(gtk_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN));
  GError* error = nullptr;
  // Without a session bus this still succeeds, as a lone (non-unique) application.
  if (!g_application_register(G_APPLICATION(application_.get()), nullptr, &error)) {
    log::warn("cannot register the application", {{"error", error ? error->message : ""}});
    g_clear_error(&error);
    application_.reset();
    return;
  }
  GApplication* app = G_APPLICATION(application_.get());
  if (g_application_get_is_remote(app)) {
    remote_ = true;
    if (handOver.empty()) {
      g_application_activate(app);  // the first instance raises its window
    } else {
      // The first instance stages them and raises its window (or opens it again).
      std::vector<GObjectPtr<GFile>> files;
      std::vector<GFile*> raw;
      for (const std::string& path : handOver) {
        files.emplace_back(g_file_new_for_path(path.c_str()));
        raw.push_back(files.back().get());
      }
      g_application_open(app, raw.data(), static_cast<gint>(raw.size()), "");
    }
    if (GDBusConnection* bus = g_application_get_dbus_connection(app)) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    log::info("already running: raised the open window",
              {{"paths", std::to_string(handOver.size())}});
    return;
  }
  activated_ = SignalConnection(app, "activate", G_CALLBACK(onActivate), this);
  opened_ = SignalConnection(app, "open", G_CALLBACK(onOpen), this);
}

DesktopApplication::~DesktopApplication() {
  notifications_.reset();
  destroyed_.disconnect();
  opened_.disconnect();
  activated_.disconnect();
}

void DesktopApplication::adoptWindow(GtkWindow* window, WebKitWebView* view) {
  window_ = window;
  if (auto icon = embeddedIcon()) gtk_window_set_icon(window, icon.get());
  destroyed_ = SignalConnection(window, "destroy", G_CALLBACK(onWindowDestroyed), this);
  if (!application_) return;
  gtk_application_add_window(application_.get(), window);
  notifications_ = std::make_unique<DesktopNotifications>(window, view);
}

void DesktopApplication::onActivate(GApplication*, gpointer data) {
  static_cast<DesktopApplication*>(data)->showWindow("second start");
}

void DesktopApplication::onOpen(GApplication*, GFile** files, gint count, const gchar*,
                                gpointer data) {
  auto* self = static_cast<DesktopApplication*>(data);
  std::vector<std::string> paths;
  for (gint i = 0; i < count; ++i) {
    // A URI the other start could not make a local path of (it only hands over paths) has none.
    std::unique_ptr<char, GFreeDeleter> path(g_file_get_path(files[i]));
    if (path) paths.emplace_back(path.get());
  }
  if (self->takePaths_) self->takePaths_(std::move(paths));
  self->showWindow("second start with paths");
}

void DesktopApplication::showWindow(const char* why) {
  if (window_ == nullptr && reopen_) {
    reopen_();
    return;
  }
  raiseWindow(window_, why);
}

void DesktopApplication::releaseName() {
  if (!application_ || remote_) return;
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_.get()));
  if (bus == nullptr) return;
  // Short: the process is about to end, and the bus forgets the name with it in any case.
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", kApplicationId), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 1000,
      nullptr, &error);
  if (reply) g_variant_unref(reply);
  g_clear_error(&error);
}

void DesktopApplication::onWindowDestroyed(GtkWidget*, gpointer data) {
  auto* self = static_cast<DesktopApplication*>(data);
  self->notifications_.reset();
  self->window_ = nullptr;
}

}  // namespace tamrok::shell::gtk
