#pragma once
// What the web view may do on its own: navigate only within the app's own page (http and https
// links the user follows open in the system browser instead), no new windows, no permission
// but desktop notifications, and no context menu outside text fields and selections (so no
// reload or navigation items). Not responsible for the page's content or its policy header.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.h"

namespace tamrok::shell::gtk {

class WebViewPolicy {
 public:
  // `openInBrowser` receives the addresses the user asked to follow (it opens web addresses
  // only).
  WebViewPolicy(WebKitWebView* view, std::function<void(const std::string&)> openInBrowser);
  WebViewPolicy(const WebViewPolicy&) = delete;
  WebViewPolicy& operator=(const WebViewPolicy&) = delete;

  // True for addresses the view may show itself: the app's page and the empty page.
  static bool isOwnAddress(const std::string& uri);

 private:
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                 gpointer self);
  static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest*, gpointer);
  static gboolean onQueryPermission(WebKitWebView*, WebKitPermissionStateQuery*, gpointer);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer);

  std::function<void(const std::string&)> openInBrowser_;
  std::vector<SignalConnection> connections_;
};

// Desktop notifications are the one permission the page has: granted to the app's own origin
// up front, so the page's request is answered without a prompt. Call before the view loads.
void grantPageNotifications(WebKitWebContext* context);

}  // namespace tamrok::shell::gtk
