#pragma once
// Hands work to the GTK main thread from any thread. The only way anything outside the main
// thread touches GTK or WebKit. Not responsible for waiting for the work's result.

#include <functional>

namespace tamrok::shell::gtk {

// Runs `work` on the main thread at the next turn of its loop. A no-op once the loop has ended
// for good (the work then never runs), so callers that wait for a result must also be released
// by whoever ends the loop.
void runOnMainThread(std::function<void()> work);

// Runs `work` on the main thread after `delayMs` milliseconds (0: at the next turn).
void runOnMainThreadAfter(unsigned delayMs, std::function<void()> work);

}  // namespace tamrok::shell::gtk
