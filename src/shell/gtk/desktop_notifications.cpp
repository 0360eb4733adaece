#include "shell/gtk/desktop_notifications.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "shell/gtk/window_raise.h"

namespace tamrok::shell::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kDefaultAction = "default";

// What a pending Notify call needs when its answer comes: released into the call's user data
// and taken back by the callback, which runs once whatever happens.
struct PendingNotify {
  DesktopNotifications* self;
  GObjectPtr<WebKitNotification> notification;
};

std::string text(const char* value) { return value ? value : ""; }

}  // namespace

DesktopNotifications::DesktopNotifications(GtkWindow* window, WebKitWebView* view)
    : window_(window), cancellable_(g_cancellable_new()) {
  GError* error = nullptr;
  bus_ = GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus_) {
    g_clear_error(&error);
    return;  // no session bus: nothing to hand the notifications to
  }
  actionSubscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kService, kService, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      onServiceSignal, this, nullptr);
  closedSubscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kService, kService, "NotificationClosed", kPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, onServiceSignal, this, nullptr);
  showConnection_ =
      SignalConnection(view, "show-notification", G_CALLBACK(onShowNotification), this);
  // Answered while the page loads, long before it has anything to notify. The callback reaches
  // this object only when the call was not cancelled, that is while it lives.
  g_dbus_connection_call(bus_.get(), kService, kPath, kService, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         onCapabilities, this);
}

void DesktopNotifications::onCapabilities(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    if (cancelled) return;  // this object is gone
  }
  auto* self = static_cast<DesktopNotifications*>(data);
  // Without an answer nothing says the body is plain: escaped it is.
  self->bodyMarkup_ = BodyMarkup::Read;
  if (reply != nullptr) {
    std::unique_ptr<const char*, GFreeDeleter> capabilities;
    GVariant* list = g_variant_get_child_value(reply, 0);
    capabilities.reset(g_variant_get_strv(list, nullptr));
    bool markup = false;
    for (const char** c = capabilities.get(); c && *c; ++c) {
      if (std::string_view(*c) == "body-markup") markup = true;
    }
    self->bodyMarkup_ = markup ? BodyMarkup::Read : BodyMarkup::Plain;
    g_variant_unref(list);
    g_variant_unref(reply);
  }
  for (auto& waiting : std::exchange(self->waiting_, {})) self->notify(waiting.get());
}

DesktopNotifications::~DesktopNotifications() {
  // Answers still on their way find the call cancelled and touch nothing of this object.
  g_cancellable_cancel(cancellable_.get());
  if (bus_) {
    g_dbus_connection_signal_unsubscribe(bus_.get(), actionSubscription_);
    g_dbus_connection_signal_unsubscribe(bus_.get(), closedSubscription_);
  }
}

gboolean DesktopNotifications::onShowNotification(WebKitWebView*, WebKitNotification* notification,
                                                  gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  if (self->bodyMarkup_ == BodyMarkup::Unknown) {
    self->waiting_.push_back(GObjectPtr<WebKitNotification>::ref(notification));
  } else {
    self->notify(notification);
  }
  return TRUE;  // handled here; WebKit shows nothing of its own
}

void DesktopNotifications::notify(WebKitNotification* notification) {
  DesktopNotifications* self = this;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kDefaultAction);
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("tamrok"));
  const std::string title = text(webkit_notification_get_title(notification));
  // Services show the summary as plain text; only the body may be read as markup.
  std::string body = text(webkit_notification_get_body(notification));
  if (self->bodyMarkup_ == BodyMarkup::Read) {
    std::unique_ptr<char, GFreeDeleter> escaped(g_markup_escape_text(body.c_str(), -1));
    body = escaped.get();
  }

  auto pending = std::make_unique<PendingNotify>(
      PendingNotify{self, GObjectPtr<WebKitNotification>::ref(notification)});
  g_dbus_connection_call(
      self->bus_.get(), kService, kPath, kService, "Notify",
      g_variant_new("(susssasa{sv}i)", "Tamrok", 0u, "tamrok", title.c_str(), body.c_str(),
                    &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, self->cancellable_.get(),
      +[](GObject* source, GAsyncResult* result, gpointer user) {
        std::unique_ptr<PendingNotify> call(static_cast<PendingNotify*>(user));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply == nullptr) {
          // Cancelled (this object is gone) or no notification service: nothing shows.
          g_clear_error(&error);
          return;
        }
        guint32 id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        call->self->sent(call->notification.get(), id);
      },
      pending.release());
}

void DesktopNotifications::sent(WebKitNotification* notification, std::uint32_t id) {
  Shown& shown = shown_[id];
  shown.notification = GObjectPtr<WebKitNotification>::ref(notification);
  shown.closedByPage = SignalConnection(notification, "closed", G_CALLBACK(onClosedByPage), this);
}

void DesktopNotifications::onClosedByPage(WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  for (auto it = self->shown_.begin(); it != self->shown_.end(); ++it) {
    if (it->second.notification.get() != notification) continue;
    g_dbus_connection_call(self->bus_.get(), kService, kPath, kService, "CloseNotification",
                           g_variant_new("(u)", it->first), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
    self->shown_.erase(it);  // the emission holds its own reference to the notification
    return;
  }
}

void DesktopNotifications::onServiceSignal(GDBusConnection*, const char*, const char*, const char*,
                                           const char* signal, GVariant* params, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  guint32 id = 0;
  if (std::string_view(signal) == "ActionInvoked" &&
      g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
    const char* action = nullptr;
    g_variant_get(params, "(u&s)", &id, &action);
    auto it = self->shown_.find(id);
    if (it == self->shown_.end() || std::string_view(action) != kDefaultAction) return;
    raiseWindow(self->window_, "notification");
    webkit_notification_clicked(it->second.notification.get());
  } else if (std::string_view(signal) == "NotificationClosed" &&
             g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
    guint32 reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    self->shown_.erase(id);
  }
}

}  // namespace tamrok::shell::gtk
