#pragma once
// Light or dark for the window: the user's choice ("system", "light", "dark") and, for
// "system", what the desktop prefers. WebKitGTK on GTK 3 answers the page's
// `prefers-color-scheme` from GTK's "gtk-application-prefer-dark-theme", which nothing on a
// current desktop sets for us; the preference lives in the Settings portal
// (org.freedesktop.appearance "color-scheme"), read once at start and followed through its
// SettingChanged signal.
//
// Main thread only. Not responsible for storing the choice (App's settings are) nor for the
// page's own colours (the page keys them on the media query).

#include <gio/gio.h>

#include <string>

#include "shell/gtk/gobject_ptr.h"

namespace tamrok::shell::gtk {

class ColorScheme {
 public:
  // Reads the desktop's preference (a desktop without the portal prefers nothing: light) and
  // applies `choice` at once, so a view made after this paints in the right scheme first.
  explicit ColorScheme(const std::string& choice);
  ~ColorScheme();
  ColorScheme(const ColorScheme&) = delete;
  ColorScheme& operator=(const ColorScheme&) = delete;

  void setChoice(const std::string& choice);
  bool dark() const;

 private:
  static void onSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* parameters, gpointer self);
  void apply() const;

  GObjectPtr<GDBusConnection> bus_;
  guint subscription_ = 0;
  // The portal's value: 0 no preference, 1 prefers dark, 2 prefers light.
  guint32 desktopScheme_ = 0;
  std::string choice_;
};

}  // namespace tamrok::shell::gtk
