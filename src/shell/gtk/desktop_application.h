#pragma once
// The window client as a desktop application: a GtkApplication registered on the session bus
// under a fixed application ID, so that a second start finds the first, asks it to raise its
// window (handing over the paths it was given to send) and ends; plus what the desktop sees of the
// window (program name and class matching the desktop entry, the icon, notifications handed to the
// session's service).
//
// Not responsible for the window's life (GtkShell builds and closes it) nor for the process's
// exit. Without a display it does nothing (the shell reports the missing display); without a
// session bus it runs alone, as a client that knows no other instance.
//
// Lifetime: created on the main thread after the signal watch (GDBus starts a thread) and kept
// until the shell has finished; adoptWindow() is handed to the shell as its hook.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.h"

namespace tamrok::shell::gtk {

class DesktopNotifications;

inline constexpr const char* kApplicationId = "app.tamrok.Tamrok";

class DesktopApplication {
 public:
  // `handOver`: absolute paths to send, given to the first instance when this start is not it.
  explicit DesktopApplication(const std::vector<std::string>& handOver = {});
  ~DesktopApplication();
  DesktopApplication(const DesktopApplication&) = delete;
  DesktopApplication& operator=(const DesktopApplication&) = delete;

  // True when another instance holds the ID; it has already been asked to raise its window
  // and been handed the paths.
  bool anotherInstanceRuns() const { return remote_; }
  // The registered application (inhibitors, the session bus); null without one.
  GtkApplication* application() const { return application_.get(); }

  // Main thread, once the window exists: joins it to the application, sets its icon, routes
  // the page's notifications to the desktop and lets later starts raise it.
  void adoptWindow(GtkWindow* window, WebKitWebView* view);

  // What a later start does while no window is open (the window closed, the process still
  // ending its calls): `reopen` runs on the main thread, when its loop turns.
  void onStartWithoutWindow(std::function<void()> reopen) { reopen_ = std::move(reopen); }
  // What a later start's paths do (main thread), before the window is raised or reopened.
  void onPathsHandedOver(std::function<void(std::vector<std::string>)> take) {
    takePaths_ = std::move(take);
  }

  // The process is ending: gives up the application ID, so that a start from now on opens a
  // window of its own instead of handing over to a process that will not answer.
  void releaseName();

 private:
  static void onActivate(GApplication*, gpointer self);
  static void onOpen(GApplication*, GFile** files, gint count, const gchar* hint, gpointer self);
  void showWindow(const char* why);
  static void onWindowDestroyed(GtkWidget*, gpointer self);

  GObjectPtr<GtkApplication> application_;
  bool remote_ = false;
  GtkWindow* window_ = nullptr;  // not owned; cleared when the window is destroyed
  std::function<void()> reopen_;
  std::function<void(std::vector<std::string>)> takePaths_;
  std::unique_ptr<DesktopNotifications> notifications_;
  SignalConnection activated_;
  SignalConnection opened_;
  SignalConnection destroyed_;
};

}  // namespace tamrok::shell::gtk
