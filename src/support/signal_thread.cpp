#include "support/signal_thread.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace tamrok {
namespace {

sigset_t terminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void blockTerminationSignals() {
  sigset_t set = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void startSignalThread(std::function<void()> onSignal) {
  // Deliberately detached: the thread's lifetime is the process's (see the header).
  std::thread([onSignal = std::move(onSignal)] {
    sigset_t set = terminationSignals();
    int received = 0;
    while (sigwait(&set, &received) != 0) {
    }
    if (onSignal) onSignal();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
  }).detach();
}

}  // namespace tamrok
