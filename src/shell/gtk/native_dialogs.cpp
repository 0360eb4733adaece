/*
 * A caller's thread parks on a future while the main thread shows the file chooser and fulfils the
 * matching promise. Each request sits in `open_` under its id, and only the id travels to the main
 * thread and into the "response" handler. Whoever takes the entry out of the map under the mutex
 * is the one that answers, so a response and a cancellation can't both set the same promise, which
 * would throw. Opening, answering by response and cancelling are main-thread steps.
 */
#include "shell/gtk/native_dialogs.h"

#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/main_thread.h"

namespace tamrok::shell::gtk {

struct NativeDialogs::Pending {
  DialogRequest request;
  std::promise<Result<DialogChoice>> answer;
  GObjectPtr<GtkFileChooserNative> dialog;  // main thread only
};

namespace {

// Both open kinds share one action; open() tells them apart by allowing multiple selection.
GtkFileChooserAction actionFor(DialogKind kind) {
  switch (kind) {
    case DialogKind::ChooseFolder:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case DialogKind::SaveFile:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case DialogKind::OpenFile:
    case DialogKind::OpenFiles:
      break;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

const char* acceptLabelFor(DialogKind kind) {
  switch (kind) {
    case DialogKind::ChooseFolder:
      return "_Select";
    case DialogKind::SaveFile:
      return "_Save";
    case DialogKind::OpenFile:
    case DialogKind::OpenFiles:
      break;
  }
  return "_Open";
}

// All or nothing: with three files picked and one lacking a local path, the result is an error,
// not the other two paths.
Result<DialogChoice> chosenPaths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_files(chooser);
  bool allLocal = true;
  for (GSList* item = files; item != nullptr; item = item->next) {
    GFile* file = G_FILE(item->data);
    if (std::unique_ptr<char, GFreeDeleter> path(g_file_get_path(file)); path) {
      paths.emplace_back(path.get());
    } else {
      allLocal = false;
    }
  }
  // The caller owns both the list and a reference to each file, so both are released, before the
  // early returns below.
  g_slist_free_full(files, g_object_unref);
  // Callers open the paths themselves; a location without one (a remote share picked in the
  // dialog) cannot be used and is reported rather than silently left out.
  if (!allLocal) return Error("the chosen location is not a local file");
  if (paths.empty()) return DialogChoice{};
  return DialogChoice{std::move(paths)};
}

// Carries the id rather than the Pending, which owns the dialog; holding it here would tie the two
// in a reference cycle.
struct ResponseContext {
  NativeDialogs* dialogs;
  std::uint64_t id;
};

}  // namespace

NativeDialogs::~NativeDialogs() {
  // Normally closeAll() has run; answering here keeps a waiting caller from blocking forever.
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (auto& [id, pending] : open_) pending->answer.set_value(DialogChoice{});
  open_.clear();
}

Result<DialogChoice> NativeDialogs::show(const DialogRequest& request) {
  auto pending = std::make_shared<Pending>();
  pending->request = request;
  auto answer = pending->answer.get_future();
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    // Checked under the same lock as the insertion, so a request is either refused or already in
    // the map for closeAll() to find.
    if (closed_) return DialogChoice{};
    id = nextId_++;
    open_.emplace(id, pending);
  }
  runOnMainThread([this, id] { open(id); });
  // The work posted above has to run for this to return, so waiting here on the main thread would
  // block the loop that runs it.
  return answer.get();
}

void NativeDialogs::open(std::uint64_t id) {
  std::shared_ptr<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    if (it == open_.end()) return;  // closed meanwhile and already answered
    pending = it->second;
  }
  const DialogRequest& request = pending->request;
  pending->dialog = GObjectPtr<GtkFileChooserNative>(
      gtk_file_chooser_native_new(request.title.c_str(), parent_, actionFor(request.kind),
                                  acceptLabelFor(request.kind), "_Cancel"));
  auto* native = GTK_NATIVE_DIALOG(pending->dialog.get());
  auto* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
  gtk_native_dialog_set_modal(native, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, request.kind == DialogKind::OpenFiles);
  if (request.kind == DialogKind::SaveFile) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.suggestedName.empty()) {
      gtk_file_chooser_set_current_name(chooser, request.suggestedName.c_str());
    }
  }
  // Owned by the signal connection once released: the closure's destroy callback frees it when the
  // handler goes away.
  auto context = std::make_unique<ResponseContext>(ResponseContext{this, id});
  g_signal_connect_data(
      native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* ctx = static_cast<ResponseContext*>(data);
        // Cancelling or dismissing the dialog is not a failure: every response but accept yields
        // an empty choice.
        Result<DialogChoice> answer = DialogChoice{};
        if (response == GTK_RESPONSE_ACCEPT) answer = chosenPaths(GTK_FILE_CHOOSER(dialog));
        ctx->dialogs->finish(ctx->id, std::move(answer));
      }),
      context.release(),
      +[](gpointer data, GClosure*) {
        std::unique_ptr<ResponseContext>(static_cast<ResponseContext*>(data));
      },
      GConnectFlags(0));
  gtk_native_dialog_show(native);
}

void NativeDialogs::finish(std::uint64_t id, Result<DialogChoice> answer) {
  std::shared_ptr<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    if (it == open_.end()) return;
    pending = std::move(it->second);
    open_.erase(it);
  }
  // Set after the lock is released, so the woken caller can ask for another dialog without
  // contending for the mutex.
  pending->answer.set_value(std::move(answer));
  // `pending` drops the last reference to the dialog here; the "response" emission that got
  // us here holds its own until it returns.
}

void NativeDialogs::reopen(GtkWindow* parent) {
  parent_ = parent;
  std::lock_guard lock(mutex_);
  closed_ = false;
}

bool NativeDialogs::closeAll() {
  std::map<std::uint64_t, std::shared_ptr<Pending>> open;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Emptying the map first means a late finish() or a queued open() finds no entry and returns
    // without touching the promise.
    open.swap(open_);
  }
  bool destroyed = false;
  for (auto& [id, pending] : open) {
    // Null when open() hasn't run yet for this request; it is still answered below but does not
    // count as a dialog on screen.
    if (pending->dialog) {
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(pending->dialog.get()));
      destroyed = true;
    }
    pending->answer.set_value(DialogChoice{});
  }
  return destroyed;
}

}  // namespace tamrok::shell::gtk
