#pragma once
// Waits for the interrupt and termination signals on a thread of its own and, at the first one,
// runs a last action and ends the process with status 0.
//
// Lifetime: the thread lives for the whole process and is never joined; it ends only with the
// process, which it may end itself. blockSignals() must run on the main thread before any other
// thread starts, so every thread inherits the blocked mask and only this thread receives them.

#include <functional>

namespace tamrok {

void blockTerminationSignals();

// Starts the thread. `onSignal` runs once on it, then the process exits with status 0 without
// running the shutdown hook or static destructors.
void startSignalThread(std::function<void()> onSignal);

}  // namespace tamrok
