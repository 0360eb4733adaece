/*
 * Keeps GTK's dark-theme preference in line with the user's choice and the desktop's portal
 * setting. The constructor subscribes to changes, reads the current value once and applies the
 * result; later portal signals and setChoice() each update their own half of the state and apply
 * again. dark() combines the two halves, with an explicit choice winning over the desktop.
 */
#include "shell/gtk/color_scheme.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "support/logger.h"

namespace tamrok::shell::gtk {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
// Start-up waits for this answer before the view paints: a portal that is slower than this is
// followed through its change signal only.
constexpr int kReadTimeoutMs = 500;

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Read() wraps the value in one or two variants depending on the portal's version.
std::optional<guint32> schemeFromVariant(GVariant* value) {
  // Takes a reference of its own, so unwrapping can release each layer while the caller's value
  // stays valid.
  VariantPtr held(g_variant_ref(value));
  while (held && g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) {
    // The inner value comes with its own reference before reset() drops the outer one. A uint32 1
    // inside two variants takes two rounds and yields 1.
    held.reset(g_variant_get_variant(held.get()));
  }
  // Any other type gives no value, and both callers then leave desktopScheme_ as it was.
  if (!held || !g_variant_is_of_type(held.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(held.get());
}

}  // namespace

ColorScheme::ColorScheme(const std::string& choice) : choice_(choice) {
  GError* error = nullptr;
  bus_ = GObjectPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  // Without a bus desktopScheme_ stays 0, so "system" means light, and subscription_ stays 0, so
  // the destructor has nothing to undo.
  if (!bus_) {
    g_clear_error(&error);
    apply();
    return;
  }
  // Subscribed before the read, so a change made while the read is under way is not missed; its
  // signal is handled once the main loop runs.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearance,
      G_DBUS_SIGNAL_FLAGS_NONE, &ColorScheme::onSettingChanged, this, nullptr);
  // No auto-start: a desktop without the portal answers at once instead of starting one.
  GVariant* reply = g_dbus_connection_call_sync(
      bus_.get(), kPortalName, kPortalPath, kSettingsInterface, "Read",
      g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kReadTimeoutMs, nullptr, &error);
  if (reply != nullptr) {
    VariantPtr held(reply);
    VariantPtr value(g_variant_get_child_value(reply, 0));
    if (auto scheme = schemeFromVariant(value.get())) desktopScheme_ = *scheme;
  } else {
    log::info("desktop colour scheme unknown, light unless chosen",
              {{"reason", error != nullptr ? error->message : "no answer"}});
    g_clear_error(&error);
  }
  apply();
}

ColorScheme::~ColorScheme() {
  // The subscription holds a bare pointer to this object, so it has to end before the object does.
  if (bus_ && subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void ColorScheme::setChoice(const std::string& choice) {
  choice_ = choice;
  apply();
}

bool ColorScheme::dark() const {
  if (choice_ == "dark") return true;
  if (choice_ == "light") return false;
  // Reached for "system" and any other text. Only 1 is dark: 0 and 2 both give light.
  return desktopScheme_ == 1;
}

void ColorScheme::apply() const {
  GtkSettings* settings = gtk_settings_get_default();
  // GTK has no default settings without a display, and then there is nothing to set.
  if (settings == nullptr) return;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark() ? TRUE : FALSE, nullptr);
}

void ColorScheme::onSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar*, GVariant* parameters, gpointer self) {
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* raw = nullptr;
  // The two strings are borrowed from `parameters`, while "v" hands over a reference that `value`
  // releases on every path, the early return included.
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &raw);
  VariantPtr value(raw);
  // The subscription filters on the namespace alone, so other appearance keys arrive here too.
  if (g_strcmp0(ns, kAppearance) != 0 || g_strcmp0(key, kColorScheme) != 0) return;
  auto* scheme = static_cast<ColorScheme*>(self);
  if (auto v = schemeFromVariant(value.get())) {
    // Stored even while the user's choice is "light" or "dark", so a later switch to "system" uses
    // the current preference without another read.
    scheme->desktopScheme_ = *v;
    scheme->apply();
  }
}

}  // namespace tamrok::shell::gtk
