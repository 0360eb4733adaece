#pragma once
// The question closing the window asks while transfers run ("2 transfers are running. Quit
// anyway?"), with "Keep running" as the default answer, which leaves the window open. One
// question at a time: a second close while it is shown only brings it to the front.
//
// Not responsible for what quitting does (the caller's answer function). Main thread only; the
// dialog is destroyed with this object or with its parent window, whichever goes first.

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "shell/gtk/gobject_ptr.h"

namespace tamrok::shell::gtk {

class QuitQuestion {
 public:
  QuitQuestion() = default;
  ~QuitQuestion();
  QuitQuestion(const QuitQuestion&) = delete;
  QuitQuestion& operator=(const QuitQuestion&) = delete;

  // Shows `question` over `parent`; `answer(true)` runs when the user chose to quit, after the
  // dialog has gone. Nothing runs for "Keep running" or a dismissed dialog.
  void ask(GtkWindow* parent, const std::string& question, std::function<void(bool quit)> answer);

 private:
  static void onResponse(GtkDialog* dialog, gint response, gpointer self);
  static void onDestroyed(GtkWidget*, gpointer self);

  GtkWidget* dialog_ = nullptr;  // owned by GTK's toplevels until destroyed; null when none
  std::function<void(bool)> answer_;
  SignalConnection responded_;
  SignalConnection destroyed_;
};

}  // namespace tamrok::shell::gtk
