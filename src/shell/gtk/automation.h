#pragma once
// Lets WebKitWebDriver drive the window's own view, for the smoke test and the benchmarks, and
// the test control those use to make the process emit events. Only built into a run when
// TAMROK_AUTOMATION=1; a normal start has neither.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "shell/bridge_protocol.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace tamrok::shell::gtk {

class Automation {
 public:
  // Allows automation on `context`; the view is handed over once set.
  explicit Automation(WebKitWebContext* context);
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;

  void setView(WebKitWebView* view) { view_ = view; }

 private:
  static void onStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer self);

  WebKitWebView* view_ = nullptr;
  SignalConnection started_;
};

// "automation.emitEvents": arguments NAME (text) and COUNT (integer, 0 to 10,000,000). Emits
// COUNT events NAME with the payload {"seq": i}, i from 0, from the calling thread, then answers
// null: the answer reaches the page after the last of them.
bool isAutomationControl(std::string_view method);
std::string runAutomationControl(const BridgeCall& call, ShellContext& shell);

}  // namespace tamrok::shell::gtk
