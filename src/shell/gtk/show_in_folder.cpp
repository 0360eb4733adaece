#include "shell/gtk/show_in_folder.h"

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/render_settings.h"

namespace tamrok::shell::gtk {
namespace {

constexpr int kCallTimeoutMs = 5000;

std::string fileUri(const std::string& path) {
  std::unique_ptr<char, GFreeDeleter> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

// True when a file manager on the session bus took the request.
bool askFileManager(const std::string& uri) {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  const char* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (reply == nullptr) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace

Status showInFolder(const std::string& path) {
  const std::string uri = fileUri(path);
  if (uri.empty()) return Error("cannot show " + path + ": not a local path");
  if (askFileManager(uri)) return {};

  // No file manager on the bus: open the folder that holds the item (for a folder, its
  // parent), never the item itself. Launched on the main thread like every other launch.
  const std::string folder = fileUri(std::filesystem::path(path).parent_path().string());
  auto done = std::make_shared<std::promise<std::string>>();
  auto result = done->get_future();
  runOnMainThread([folder, done] {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(folder.c_str(), userLaunchContext().get(), &error)) {
      done->set_value({});
    } else {
      done->set_value(error ? error->message : "no file manager");
      g_clear_error(&error);
    }
  });
  // The main loop may have ended (window closing): then the work is dropped unrun and the
  // promise breaks, or it never comes.
  std::string text = "the window is closing";
  if (result.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
    try {
      text = result.get();
    } catch (const std::future_error&) {
    }
  }
  if (!text.empty()) return Error("cannot open the folder: " + text);
  return {};
}

}  // namespace tamrok::shell::gtk
