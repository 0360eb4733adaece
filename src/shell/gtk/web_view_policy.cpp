#include "shell/gtk/web_view_policy.h"

#include <memory>
#include <utility>

#include "shell/gtk/page_scheme.h"

namespace tamrok::shell::gtk {

bool WebViewPolicy::isOwnAddress(const std::string& uri) {
  if (uri == "about:blank") return true;
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  bool own = scheme != nullptr && host != nullptr && g_ascii_strcasecmp(scheme, "tamrok") == 0 &&
             std::string_view(host) == kPageHost;
  g_uri_unref(parsed);
  return own;
}

void grantPageNotifications(WebKitWebContext* context) {
  // WebKit asks for the stored decisions when a web process starts; the context keeps the
  // handler for its whole life and the handler keeps nothing.
  auto initialize = +[](WebKitWebContext* ctx, gpointer) {
    WebKitSecurityOrigin* origin = webkit_security_origin_new("tamrok", kPageHost.data(), 0);
    GList* allowed = g_list_append(nullptr, origin);
    webkit_web_context_initialize_notification_permissions(ctx, allowed, nullptr);
    g_list_free(allowed);
    webkit_security_origin_unref(origin);
  };
  g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(initialize), nullptr);
}

WebViewPolicy::WebViewPolicy(WebKitWebView* view,
                             std::function<void(const std::string&)> openInBrowser)
    : openInBrowser_(std::move(openInBrowser)) {
  connections_.emplace_back(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  connections_.emplace_back(view, "permission-request", G_CALLBACK(onPermissionRequest), this);
  connections_.emplace_back(view, "query-permission-state", G_CALLBACK(onQueryPermission), this);
  connections_.emplace_back(view, "context-menu", G_CALLBACK(onContextMenu), this);
}

gboolean WebViewPolicy::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's default
  }
  auto* self = static_cast<WebViewPolicy*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isOwnAddress(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Anything else leaves the page: a web link the user followed goes to the system browser,
  // the rest (file: from a drop, script-driven redirects, other schemes) goes nowhere.
  if (webkit_navigation_action_is_user_gesture(action)) {
    self->openInBrowser_(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean WebViewPolicy::onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request,
                                            gpointer) {
  // Only the page itself may show notifications; the request names no origin, the view does.
  const char* uri = webkit_web_view_get_uri(view);
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && uri != nullptr && isOwnAddress(uri) &&
      std::string_view(uri) != "about:blank") {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

gboolean WebViewPolicy::onQueryPermission(WebKitWebView*, WebKitPermissionStateQuery* query,
                                          gpointer) {
  // The page's Permissions API sees the same answers as its requests get: notifications for
  // the page's own origin, nothing else.
  WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
  const char* scheme = origin ? webkit_security_origin_get_protocol(origin) : nullptr;
  const char* host = origin ? webkit_security_origin_get_host(origin) : nullptr;
  bool notifications =
      std::string_view(webkit_permission_state_query_get_name(query)) == "notifications" &&
      scheme != nullptr && host != nullptr && std::string_view(scheme) == "tamrok" &&
      std::string_view(host) == kPageHost;
  webkit_permission_state_query_finish(
      query, notifications ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

gboolean WebViewPolicy::onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                      WebKitHitTestResult* hit, gpointer) {
  guint context = webkit_hit_test_result_get_context(hit);
  bool textWork = (context & (WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE |
                              WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION)) != 0;
  return textWork ? FALSE : TRUE;  // TRUE: no menu
}

}  // namespace tamrok::shell::gtk
