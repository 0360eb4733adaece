#pragma once
// Hands the page's notifications (the Notification API in the web view) to the session's
// notification service, org.freedesktop.Notifications, with their title and body; a click on
// one (its default action) raises the window and tells the page, as a click in a browser would.
//
// Responsible for the notifications shown while it lives: it withdraws those the page closes
// and forgets those the service closed. Not responsible for the permission (web_view_policy)
// nor for what the page chooses to notify. Without a session bus it declines, and WebKit's
// own handling applies. Main thread only.
//
// The text is someone else's (a remote file name, a message): a service that reads markup in
// the body gets it escaped, so it shows the text and not another user's links or images. What
// the service reads is asked once (GetCapabilities, "body-markup"); notifications that come
// before the answer wait for it. A service that does not answer gets escaped text too.

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <vector>

#include "shell/gtk/gobject_ptr.h"

namespace tamrok::shell::gtk {

class DesktopNotifications {
 public:
  DesktopNotifications(GtkWindow* window, WebKitWebView* view);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

 private:
  struct Shown {
    GObjectPtr<WebKitNotification> notification;
    SignalConnection closedByPage;
  };

  // Whether the body is read as markup: not known until the service has answered.
  enum class BodyMarkup { Unknown, Plain, Read };

  static gboolean onShowNotification(WebKitWebView*, WebKitNotification*, gpointer self);
  static void onCapabilities(GObject* source, GAsyncResult* result, gpointer self);
  void notify(WebKitNotification* notification);
  static void onServiceSignal(GDBusConnection*, const char* sender, const char* path,
                              const char* iface, const char* signal, GVariant* params,
                              gpointer self);
  static void onClosedByPage(WebKitNotification*, gpointer self);
  void sent(WebKitNotification* notification, std::uint32_t id);

  GtkWindow* window_;
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  guint actionSubscription_ = 0;
  guint closedSubscription_ = 0;
  BodyMarkup bodyMarkup_ = BodyMarkup::Unknown;
  std::vector<GObjectPtr<WebKitNotification>> waiting_;  // for the service's capabilities
  std::map<std::uint32_t, Shown> shown_;                 // by the service's notification ID
  SignalConnection showConnection_;
};

}  // namespace tamrok::shell::gtk
