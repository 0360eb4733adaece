/*
 * Answers the web view's requests for the app's own scheme from files embedded in the executable.
 * WebKit calls servePage() with a request, the path picks the file, and respond() wraps its bytes
 * in a stream with a status, a type and the security headers. A missing file takes the same route,
 * so a 404 carries the policy too.
 */
#include "shell/gtk/page_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "shell/embedded_page.h"
#include "shell/gtk/gobject_ptr.h"

namespace tamrok::shell::gtk {
namespace {

void respond(WebKitURISchemeRequest* request, int status, std::string_view contentType,
             std::string_view body) {
  // The embedded files live as long as the process, so the stream borrows their bytes.
  GObjectPtr<GInputStream> stream(
      g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  // Copied because a string_view need not end in a null, which the C calls below rely on.
  std::string type(contentType);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  std::string policy(kContentSecurityPolicy);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  // With sniffing off, scripts and stylesheets load only if their declared type fits, so
  // `contentType` must be right for each file.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes `headers`
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void servePage(WebKitURISchemeRequest* request, gpointer) {
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  if (auto file = findEmbeddedFile(path)) {
    return respond(request, 200, file->contentType, file->data);
  }
  respond(request, 404, "text/plain; charset=utf-8", "not found");
}

}  // namespace

void registerPageScheme(WebKitWebContext* context) {
  std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), servePage, nullptr, nullptr);
  // Borrowed from the context, so it is not released here.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tamrok::shell::gtk
