#include "support/signal_thread.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <system_error>
#include <utility>

namespace tamrok {
namespace {

// The self-pipe, made by the first watch and kept for the process's life (see the header).
// The handler reads only the write end's number, which never changes once set.
std::atomic<int> wakeWrite{-1};
int wakeRead = -1;
std::once_flag pipeOnce;

// A byte the handler never writes: the watch's own "stop".
constexpr unsigned char kStop = 0;

extern "C" void onTerminationSignal(int signo) {
  const int saved = errno;  // async-signal-safe: write() only, errno restored
  const int fd = wakeWrite.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] ssize_t ignored = ::write(fd, &byte, 1);  // a full pipe: one is pending
  }
  errno = saved;
}

void makePipe() {
  int fds[2];
  // Close-on-exec: children never see the pipe. The write end never blocks a handler.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  wakeRead = fds[0];
  wakeWrite.store(fds[1], std::memory_order_relaxed);

  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // other threads' system calls go on as if nothing happened
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

// Empties the pipe: what a previous watch left unread is not this watch's signal.
void drain() {
  unsigned char buf[64];
  while (::read(wakeRead, buf, sizeof buf) > 0) {
  }
}

}  // namespace

SignalWatch::SignalWatch() {
  std::call_once(pipeOnce, makePipe);
  drain();
  thread_ = std::thread([this] { watch(); });
}

namespace {

void wakeWatch(unsigned char byte) {
  // The pipe is never full for long: the watch empties it.
  while (::write(wakeWrite.load(std::memory_order_relaxed), &byte, 1) < 0 && errno == EAGAIN) {
    std::this_thread::yield();
  }
}

}  // namespace

SignalWatch::~SignalWatch() {
  wakeWatch(kStop);
  thread_.join();
}

void SignalWatch::setAction(std::function<void()> action) {
  std::lock_guard lock(actionMutex_);
  action_ = std::move(action);
  // At once, on this thread: when this returns, what the kept signal asked for is done, so the
  // caller's next step (opening the window) already finds it.
  if (action_ && std::exchange(pending_, false)) action_();
}

bool SignalWatch::signalKept() {
  std::lock_guard lock(actionMutex_);
  return pending_;
}

void SignalWatch::clearAction() {
  std::lock_guard lock(actionMutex_);
  action_ = nullptr;
  cleared_ = true;
  pending_ = false;
}

void SignalWatch::watch() {
  for (;;) {
    pollfd wait{wakeRead, POLLIN, 0};
    if (::poll(&wait, 1, -1) < 0) continue;  // EINTR: a signal landed on this thread
    unsigned char byte = 0;
    ssize_t got = 0;
    while ((got = ::read(wakeRead, &byte, 1)) == 1) {
      if (byte == kStop) return;
      std::lock_guard lock(actionMutex_);
      if (action_) {
        action_();
      } else if (!cleared_) {
        pending_ = true;  // still starting: the first action set will run for it
      }
    }
  }
}

}  // namespace tamrok
