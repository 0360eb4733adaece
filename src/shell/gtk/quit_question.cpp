/*
 * Puts one modal question on screen and calls back only when the user picks Quit. ask() builds the
 * dialog and hooks two signals; a response destroys the dialog, which leads to onDestroyed, and
 * that clears dialog_ so that the next ask() builds a new one. The same clearing happens when the
 * parent window takes the dialog down with it.
 */
#include "shell/gtk/quit_question.h"

#include <utility>

#include "support/logger.h"

namespace tamrok::shell::gtk {

QuitQuestion::~QuitQuestion() {
  // Both handlers hold a raw pointer to this object, so they go first; otherwise the destroy below
  // would call onDestroyed in the middle of this destructor.
  responded_.disconnect();
  destroyed_.disconnect();
  if (dialog_ != nullptr) gtk_widget_destroy(dialog_);
}

void QuitQuestion::ask(GtkWindow* parent, const std::string& question,
                       std::function<void(bool quit)> answer) {
  // Replaced even while a dialog is up, so the text shown and the function run belong to the same
  // call.
  answer_ = std::move(answer);
  if (dialog_ != nullptr) {
    g_object_set(dialog_, "text", question.c_str(), nullptr);
    gtk_window_present(GTK_WINDOW(dialog_));
    return;
  }
  dialog_ = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog_), "%s",
      "Quitting stops them. Paused downloads can be resumed at the next start.");
  gtk_window_set_title(GTK_WINDOW(dialog_), "Quit Tamrok?");
  // The safe answer last, where the desktop puts the default, and chosen by Enter.
  gtk_dialog_add_button(GTK_DIALOG(dialog_), "_Quit", GTK_RESPONSE_ACCEPT);
  gtk_dialog_add_button(GTK_DIALOG(dialog_), "_Keep running", GTK_RESPONSE_CANCEL);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_CANCEL);
  responded_ = SignalConnection(dialog_, "response", G_CALLBACK(onResponse), this);
  destroyed_ = SignalConnection(dialog_, "destroy", G_CALLBACK(onDestroyed), this);
  log::info("window closed with transfers running: asking first");
  gtk_widget_show_all(dialog_);
}

void QuitQuestion::onResponse(GtkDialog*, gint response, gpointer data) {
  auto* self = static_cast<QuitQuestion*>(data);
  // Closing the dialog or pressing Escape gives another response code, so it counts as keeping the
  // window open.
  const bool quit = response == GTK_RESPONSE_ACCEPT;
  // Taken out before the destroy and run last from this local: nothing of self is touched after
  // it.
  auto answer = std::move(self->answer_);
  gtk_widget_destroy(self->dialog_);  // onDestroyed clears dialog_
  log::info(quit ? "quit with transfers running" : "kept running");
  if (quit && answer) answer(true);
}

void QuitQuestion::onDestroyed(GtkWidget*, gpointer data) {
  auto* self = static_cast<QuitQuestion*>(data);
  self->responded_.disconnect();
  self->destroyed_.disconnect();
  self->dialog_ = nullptr;
}

}  // namespace tamrok::shell::gtk
