#include "shell/gtk/gtk_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/app.h"
#include "shell/bridge_call.h"
#include "shell/bridge_protocol.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/browser_launch.h"
#include "shell/gtk/color_scheme.h"
#include "shell/gtk/event_pump.h"
#include "shell/gtk/file_drops.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/native_dialogs.h"
#include "shell/gtk/page_scheme.h"
#include "shell/gtk/private_data_dir.h"
#include "shell/gtk/quit_question.h"
#include "shell/gtk/render_settings.h"
#include "shell/gtk/runtime_script.h"
#include "shell/gtk/show_in_folder.h"
#include "shell/gtk/startup_timeline.h"
#include "shell/gtk/transfer_watch.h"
#include "shell/gtk/web_helpers.h"
#include "shell/gtk/web_sandbox.h"
#include "shell/gtk/web_view_policy.h"
#include "support/logger.h"

namespace tamrok::shell::gtk {
namespace {

bool switchedOn(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

std::string jsString(JSCValue* value) {
  if (!jsc_value_is_string(value)) return {};
  std::unique_ptr<char, GFreeDeleter> text(jsc_value_to_string(value));
  return text ? std::string(text.get()) : std::string();
}

template <class Handler>
void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  (*static_cast<Handler*>(data))(jsString(webkit_javascript_result_get_js_value(result)));
}

// The page's loading steps, for the start-up timeline.
void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static constexpr std::string_view kSteps[] = {"load started", "load redirected", "load committed",
                                                "load finished"};
  if (auto step = static_cast<std::size_t>(event); step < std::size(kSteps)) {
    markTimeline(kSteps[step]);
  }
}

struct UserScriptDeleter {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

}  // namespace

WindowOptions windowOptionsFromEnvironment() {
  WindowOptions options;
  options.automation = switchedOn("TAMROK_AUTOMATION");
  options.reportFirstFrame = switchedOn("TAMROK_BENCH_FIRST_FRAME");
  return options;
}

// Everything GTK and WebKit of the window. Built and destroyed on the main thread; the
// members other threads reach (pump, dialogs) are safe for them and outlive the window's
// widgets (closed, not destroyed, when the window goes). The context and the bridge are made
// once; the view and the window around it each time the window opens.
struct GtkShell::Window {
  using MessageHandler = std::function<void(const std::string&)>;

  // Kept while the process runs.
  PrivateDataDir dataDir;  // declared before the context, so it goes after it
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitUserContentManager> content;
  std::unique_ptr<Automation> automation;
  std::shared_ptr<EventPump> pump;         // detached when the window goes, reopened with it
  std::unique_ptr<NativeDialogs> dialogs;  // closed when the window goes, reopened with it
  bool closedOpenDialog = false;           // the last closing destroyed a dialog on screen
  MessageHandler onCall;
  MessageHandler onShell;
  std::vector<SignalConnection> bridge;      // the content manager's message handlers
  std::unique_ptr<ColorScheme> colors;       // light or dark, set before the first view exists
  std::shared_ptr<TransferWatch> transfers;  // inhibitor and launcher while transfers run
  QuitQuestion quitQuestion;                 // its dialog goes with the window at the latest

  // One opening's.
  GtkWidget* window = nullptr;    // owned by GTK's list of toplevels until destroyed
  WebKitWebView* view = nullptr;  // owned by `window`
  std::unique_ptr<WebViewPolicy> policy;
  std::unique_ptr<FileDrops> drops;
  std::vector<SignalConnection> connections;
};

GtkShell::GtkShell(App& app, WindowOptions options) : app_(app), options_(std::move(options)) {}

GtkShell::~GtkShell() {
  calls_.joinAll();
  if (startupThread_.joinable()) startupThread_.join();
  removeDataDir();
}

void GtkShell::removeDataDir() {
  if (!window_) return;
  endWebHelpers(kHelpersLimit);
  window_->dataDir.remove();
}

Status GtkShell::run() {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return Error(std::string("cannot open display: ") + (display ? display : ""));
  }
  markTimeline("gtk");
  // A signal during start-up (the desktop application's registration can take seconds) ends
  // the process before it shows anything.
  if (closeRequested_.load()) {
    log::info("closed before the window opened");
    return {};
  }
  if (!window_) {
    window_ = std::make_unique<Window>();
    makeContext(*window_);
  }
  Window& w = *window_;
  makeView(w);
  makeWindow(w);

  // startup() runs beside the first page's loading; operations that need what it sets wait
  // for it. A window opened again finds App started.
  if (!startupStarted_) {
    startupStarted_ = true;
    startupThread_ = std::thread([this] { app_.startup(*this); });
  }
  gtk_widget_show_all(w.window);
  markTimeline("window shown");
  // A close requested before this point (a signal during start-up) waits in the loop's queue
  // and closes the window at the loop's first turn.
  gtk_main();

  // The window is gone (its "destroy" handler detached the pump and closed the dialogs):
  // nothing reaches a page any more and waiting dialogs have answered "cancelled".
  w.connections.clear();
  w.drops.reset();
  w.policy.reset();
  if (w.automation) w.automation->setView(nullptr);
  if (w.window) gtk_widget_destroy(w.window);
  // The X server hears of the window's end now, not at the next event that happens to flush.
  gdk_display_flush(gdk_display_get_default());
  if (startupThread_.joinable()) startupThread_.join();
  return {};
}

bool GtkShell::waitForRelaunch(std::chrono::milliseconds grace) {
  lingered_ = {};
  relaunched_ = false;
  if (closeRequested_.load() || callsRunning_.load() == 0) return false;
  // GTK 3's file chooser, destroyed with the window, still has lookups in flight that abort the
  // process when the loop turns again: such a closing ends the process as before, no reopening.
  if (window_ && window_->closedOpenDialog) return false;
  log::info("window closed with calls running: a start now opens it again",
            {{"grace", std::to_string(grace.count()) + "ms"}});
  const auto start = std::chrono::steady_clock::now();
  const auto waited = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  };
  // Calls end on threads of their own without a word to this loop: it looks every 50 ms.
  const guint tick = g_timeout_add(
      50, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!relaunched_ && !closeRequested_.load() && callsRunning_.load() > 0 && waited() < grace) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  lingered_ = waited();
  if (relaunched_) log::info("started again: opening the window");
  return relaunched_;
}

void GtkShell::relaunch() { relaunched_ = true; }

void GtkShell::makeContext(Window& w) {
  // The page's first paint already follows the chosen scheme: WebKit reads GTK's preference
  // when the view is made.
  const std::string theme = app_.GetConfig().Theme;
  w.colors = std::make_unique<ColorScheme>(theme.empty() ? "system" : theme);
  // Storage and caches go to a private folder removed when the process ends, so nothing of a
  // session outlives it; a truly ephemeral context would cost the page its desktop
  // notifications (WebKit denies them there). Without that folder, ephemeral it is.
  if (w.dataDir.path().empty()) {
    w.context = GObjectPtr<WebKitWebContext>(webkit_web_context_new_ephemeral());
  } else {
    const char* dir = w.dataDir.path().c_str();
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", dir, "base-cache-directory", dir, nullptr));
    w.context =
        GObjectPtr<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(data.get()));
  }
  // Before the first web process starts, which is the only time WebKit reads it.
  if (webSandboxWorks()) webkit_web_context_set_sandbox_enabled(w.context.get(), TRUE);
  webkit_web_context_set_cache_model(w.context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  registerPageScheme(w.context.get());
  grantPageNotifications(w.context.get());
  if (options_.automation) w.automation = std::make_unique<Automation>(w.context.get());
  w.transfers = TransferWatch::create(
      options_.application, [this] { return activityOf(app_.transfers().ledger().list()); });
  markTimeline("web context");

  // The bridge: the runtime script in every page, and the two channels it posts to.
  w.content = GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());
  const std::string script = runtimeScript(options_.reportFirstFrame);
  std::unique_ptr<WebKitUserScript, UserScriptDeleter> runtime(
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(w.content.get(), runtime.get());
  w.onCall = [this](const std::string& text) { onCallMessage(text); };
  w.onShell = [this](const std::string& text) { onShellMessage(text); };
  for (auto [name, handler] : {std::pair{kCallHandler, &w.onCall}, {kShellHandler, &w.onShell}}) {
    std::string channel(name);
    webkit_user_content_manager_register_script_message_handler(w.content.get(), channel.c_str());
    w.bridge.emplace_back(w.content.get(), ("script-message-received::" + channel).c_str(),
                          G_CALLBACK(onScriptMessage<Window::MessageHandler>), handler);
  }
}

void GtkShell::makeView(Window& w) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "enable-write-console-messages-to-stdout", FALSE,
      "javascript-can-open-windows-automatically", FALSE, "enable-page-cache", FALSE,
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
      nullptr));
  applyRenderSettings(settings.get());
  // Floating until the window adopts it in makeWindow().
  w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", w.context.get(),
                                        "user-content-manager", w.content.get(), "settings",
                                        settings.get(), "is-controlled-by-automation",
                                        options_.automation ? TRUE : FALSE, nullptr));
  if (w.automation) w.automation->setView(w.view);
  markTimeline("web view");

  // What the view needs before its page can reach it: the bridge's queue, the navigation
  // policy, file drops. Then the load starts, so that WebKit's web and network processes start
  // up while the window is being made (nothing from the page is handled before the loop turns,
  // and by then every handler is connected).
  if (w.pump) {
    w.pump->reopen(w.view);
  } else {
    w.pump = EventPump::create(w.view);
  }
  w.policy = std::make_unique<WebViewPolicy>(
      w.view, [this](const std::string& url) { openInBrowser(url); });
  w.drops = std::make_unique<FileDrops>(w.view);
  w.connections.emplace_back(w.view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
  webkit_web_view_load_uri(w.view, std::string(kPageAddress).c_str());
  markTimeline("load requested");
}

void GtkShell::makeWindow(Window& w) {
  // The window's own background shows until the page paints; the view's is nearly clear.
  const auto& bg = options_.background;
  GdkRGBA viewBackground{bg[0] / 255.0, bg[1] / 255.0, bg[2] / 255.0, bg[3] / 255.0};
  webkit_web_view_set_background_color(w.view, &viewBackground);
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  std::string rule = "window { background-color: rgb(" + std::to_string(bg[0]) + "," +
                     std::to_string(bg[1]) + "," + std::to_string(bg[2]) + "); }";
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);

  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(w.window);
  gtk_style_context_add_provider(gtk_widget_get_style_context(w.window),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_window_set_title(window, options_.title.c_str());
  gtk_window_set_default_size(window, options_.width, options_.height);
  GdkGeometry minimum{};
  minimum.min_width = options_.minWidth;
  minimum.min_height = options_.minHeight;
  gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));

  if (w.dialogs) {
    w.dialogs->reopen(window);
  } else {
    w.dialogs = std::make_unique<NativeDialogs>(window);
  }
  if (options_.onWindowCreated) options_.onWindowCreated(window, w.view);
  w.transfers->setWindow(window);
  // The user's close (the title bar's button, Alt+F4), not a signal's nor the page's.
  w.connections.emplace_back(w.window, "delete-event",
                             G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                               return static_cast<GtkShell*>(self)->askBeforeClosing();
                             }),
                             this);
  markTimeline("window");
  // The page may close the window (window.close(), or WebDriver ending its session).
  w.connections.emplace_back(w.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer window) {
                               gtk_widget_destroy(GTK_WIDGET(window));
                             }),
                             w.window);
  w.connections.emplace_back(w.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                               // At once, not after the loop: sources already due in this
                               // turn of the loop must find no page and no parent window.
                               auto* self = static_cast<Window*>(data);
                               self->pump->detach();
                               self->closedOpenDialog = self->dialogs->closeAll();
                               self->window = nullptr;
                               self->view = nullptr;
                               self->transfers->setWindow(nullptr);
                               gtk_main_quit();
                             }),
                             &w);
}

void GtkShell::requestClose() {
  closeRequested_.store(true);
  // Runs only while the loop turns; queued after the loop has ended, it never runs and so
  // never touches a shell that has gone.
  runOnMainThread([this] {
    if (window_ && window_->window) gtk_widget_destroy(window_->window);
  });
}

bool GtkShell::finishCalls(std::chrono::milliseconds limit) {
  // The grace began when the window closed; waitForRelaunch() spent part of it already.
  const auto left = limit > lingered_ ? limit - lingered_ : std::chrono::milliseconds(0);
  if (window_) window_->pump->close();
  const bool ended = calls_.joinAllFor(left);
  // The process is about to end without this object's destructor: the page's storage must not
  // outlive it on disk all the same.
  if (!ended) removeDataDir();
  return ended;
}

void GtkShell::emitEvent(records::PageEvent event) {
  if (!window_) return;
  // The ledger's feed tells of every start, end and step of a transfer.
  if (window_->transfers && event.name.rfind("transfer-", 0) == 0) window_->transfers->changed();
  if (window_->pump) window_->pump->emit(event);
}

bool GtkShell::askBeforeClosing() {
  Window& w = *window_;
  const TransferActivity activity = w.transfers->refresh();
  if (activity.running == 0 || w.window == nullptr) return false;
  w.quitQuestion.ask(GTK_WINDOW(w.window), quitQuestion(activity.running), [this](bool) {
    // Downloads stop now, as paused: their partial files stay for the next start. Uploads end
    // with the process, after the grace.
    app_.transfers().pauseAllDownloads();
    if (window_ && window_->window) gtk_widget_destroy(window_->window);
  });
  return true;
}

Result<DialogChoice> GtkShell::showDialog(const DialogRequest& request) {
  if (!window_ || !window_->dialogs) return Error("no window to show a dialog in");
  return window_->dialogs->show(request);
}

void GtkShell::openInBrowserImpl(const std::string& url) {
  // Through GIO's default handler: no command line is ever built.
  runOnMainThread([url] { launchBrowser(url); });
}

Status GtkShell::showInFolder(const std::string& path) { return gtk::showInFolder(path); }

void GtkShell::applyTheme(const std::string& theme) {
  // Like requestClose(): runs only while the loop turns, so never after the shell has gone.
  runOnMainThread([this, theme] {
    if (window_ && window_->colors) window_->colors->setChoice(theme);
  });
}

void GtkShell::onCallMessage(const std::string& text) {
  auto parsed = parseCallFrame(text);
  if (auto* rejected = std::get_if<RejectedFrame>(&parsed)) {
    return window_->pump->pushAnswer(errorFrame(rejected->id, rejected->error));
  }
  auto call = std::get<BridgeCall>(std::move(parsed));
  json::Value id = call.id;
  std::shared_ptr<EventPump> pump = window_->pump;
  callsRunning_.fetch_add(1);
  bool started = calls_.start([this, pump, call = std::move(call)] {
    std::string answer;
    if (options_.automation && isAutomationControl(call.method)) {
      answer = runAutomationControl(call, *this);
    } else {
      answer = answerCall(app_, call);
    }
    pump->pushAnswer(std::move(answer));
    callsRunning_.fetch_sub(1);
  });
  if (!started) {
    callsRunning_.fetch_sub(1);
    pump->pushAnswer(errorFrame(id, "the window is closing"));
  }
}

void GtkShell::onShellMessage(const std::string& text) {
  json::Value notice = json::Value::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!notice.is_object() || !notice.contains("kind") || !notice["kind"].is_string()) return;
  const std::string kind = notice["kind"].get<std::string>();
  Window& w = *window_;
  if (kind == "ready") {
    w.pump->pageReady();
  } else if (kind == "drop") {
    // Delivered through the queue so a drop keeps its place among the other events.
    if (auto paths = w.drops->takePaths(); !paths.empty()) {
      w.pump->emit({std::string(kFileDropEvent), json::Value(paths), std::nullopt});
    }
  } else if (kind == "firstFrame" && options_.reportFirstFrame) {
    markTimeline("first frame");
    std::fputs("first frame\n", stderr);
    std::fflush(stderr);
  }
}

}  // namespace tamrok::shell::gtk
