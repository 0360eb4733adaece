#pragma once
// The threads that run bridge calls, one per call, so a slow operation (an upload, a dialog, a
// sign-in poll) never holds up the others. Owns every thread it starts: finished ones are
// joined when the next call starts, the rest by joinAll() or joinAllFor(). It does not know
// what a call does or where its answer goes.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace tamrok::shell {

class CallThreads {
 public:
  CallThreads() = default;
  ~CallThreads();  // joinAll()
  CallThreads(const CallThreads&) = delete;
  CallThreads& operator=(const CallThreads&) = delete;

  // Runs `work` on a new thread. Returns false, running nothing, once a join has begun.
  bool start(std::function<void()> work);

  // Refuses new work and waits for every running call to return. Must not be called from one
  // of these threads.
  void joinAll();

  // Refuses new work and waits at most `limit` for the running calls to return. True when all
  // have returned and been joined. On false the unfinished threads stay owned here, so the
  // caller must end the process rather than destroy this object (whose destructor would wait).
  bool joinAllFor(std::chrono::milliseconds limit);

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reapFinished();  // caller holds mutex_

  std::mutex mutex_;
  std::condition_variable finishedCv_;  // notified when a call returns
  bool closed_ = false;                 // guarded by mutex_
  std::list<Running> running_;          // started by start(), joined by reapFinished()/joins
};

}  // namespace tamrok::shell
