#pragma once
// WebKit's helper processes (its web and network processes, and the bubblewrap sandbox around
// a web process), as children of this process. They outlive the view and the context that
// started them by a moment, and whatever they still write in that moment (storage, caches)
// lands in the web view's data folder, recreating it after it was removed. So the folder goes
// only once they have.
//
// Not responsible for any other child (a browser the window started keeps running).

#include <chrono>

namespace tamrok::shell::gtk {

// Ends this process's WebKit helpers (SIGKILL: what they would still write is about to be
// removed anyway) and waits at most `limit` until none of them runs any more.
void endWebHelpers(std::chrono::milliseconds limit);

}  // namespace tamrok::shell::gtk
