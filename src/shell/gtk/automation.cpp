/*
 * Hands the window's own view to a WebDriver session and answers one test call that makes the
 * process emit numbered events. The constructor allows automation on the context; each session
 * that starts is given the application's name and version and a handler that returns the stored
 * view. The test call needs no Automation object: it checks its arguments, emits through the shell
 * and then builds the answer.
 */
#include "shell/gtk/automation.h"

#include <cstdint>

namespace tamrok::shell::gtk {
namespace {

constexpr std::string_view kEmitEvents = "automation.emitEvents";
constexpr std::int64_t kMaxEmitted = 10'000'000;

}  // namespace

Automation::Automation(WebKitWebContext* context)
    : started_(context, "automation-started", G_CALLBACK(onStarted), this) {
  webkit_web_context_set_automation_allowed(context, TRUE);
}

void Automation::onStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Tamrok");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  // The session holds its own reference to the info, so the one created here is given back.
  webkit_application_info_unref(info);
  // The session lives no longer than the context, which the window owns with this object.
  g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), self);
}

WebKitWebView* Automation::onCreateWebView(WebKitAutomationSession*, gpointer self) {
  // Null until setView() has run, so the view must be set before a session asks for one.
  return static_cast<Automation*>(self)->view_;
}

bool isAutomationControl(std::string_view method) { return method == kEmitEvents; }

std::string runAutomationControl(const BridgeCall& call, ShellContext& shell) {
  const json::Value& args = call.args;
  if (args.size() != 2 || !args[0].is_string() || !args[1].is_number_integer()) {
    return errorFrame(call.id, "automation.emitEvents: expected a name and a count");
  }
  std::int64_t count = args[1].get<std::int64_t>();
  // Both limits are themselves allowed: 0 emits nothing and still answers null.
  if (count < 0 || count > kMaxEmitted) {
    return errorFrame(call.id, "automation.emitEvents: count out of range");
  }
  const std::string name = args[0].get<std::string>();
  for (std::int64_t i = 0; i < count; ++i) {
    // Built anew each round because the payload is moved into the event.
    json::Value payload = json::Value::object();
    payload["seq"] = i;
    shell.emitEvent(records::PageEvent::forwarded(name, std::move(payload)));
  }
  return resultFrame(call.id, nullptr);
}

}  // namespace tamrok::shell::gtk
