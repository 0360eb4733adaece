#pragma once
// Carries events and call answers from any thread to the page: entries wait in an EventQueue
// and are handed to the page in batches, one script evaluation per batch. At most one batch is
// in the web process at a time and at most one is sent per frame (16 ms), so a burst from an
// upload costs the page a few large evaluations instead of thousands of small ones; a batch
// holds at most kMaxEntriesPerBatch entries so no single evaluation grows without bound.
// Nothing is dropped while the page is open; after close() entries are discarded, as there is
// no page left to receive them. A page that falls behind does not make the process hold
// more than kBacklogBytes of entries for it: emitters other than the main thread wait for
// room, so a realtime flood waits in TCP and an upload slows to the page's pace.
//
// Not responsible for what the page does with a batch (the runtime script dispatches it).

#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "json/value.h"
#include "shell/event_backlog.h"
#include "shell/event_queue.h"

namespace tamrok::shell::gtk {

class EventPump : public std::enable_shared_from_this<EventPump> {
 public:
  static constexpr std::size_t kMaxEntriesPerBatch = 8192;
  static constexpr std::chrono::milliseconds kFrame{16};
  static constexpr std::size_t kBacklogBytes = 2 * 1024 * 1024;

  // `view` must outlive the pump or close() must be called first (main thread).
  static std::shared_ptr<EventPump> create(WebKitWebView* view);

  // Any thread. Off the main thread, emit() waits while kBacklogBytes are waiting for the page.
  // Answers never wait (they end a call and are small) but count toward the backlog.
  void emit(const records::PageEvent& event);
  void pushAnswer(std::string answerObject);

  // Main thread: the page's runtime is in place. Entries wait until the first call, since an
  // evaluation before it would reach no receiver.
  void pageReady();
  // Main thread: stops delivering; later entries are discarded and waiting emitters go on.
  void close();

 private:
  struct Key {};

 public:
  EventPump(Key, WebKitWebView* view) : view_(view), mainThread_(std::this_thread::get_id()) {}

 private:
  void requestFlush();  // any thread
  void flush();         // main thread
  void evaluated();     // main thread, when the page has run a batch
  static void onEvaluated(GObject* source, GAsyncResult* result, gpointer data);

  WebKitWebView* view_;               // main thread only; cleared by close()
  const std::thread::id mainThread_;  // the one that drains, so it never waits for room
  EventQueue queue_;
  EventBacklog backlog_{kBacklogBytes};  // queue_ plus the batch in the page
  std::atomic<bool> closed_ = false;
  std::mutex scheduleMutex_;
  bool flushScheduled_ = false;                        // guarded by scheduleMutex_
  std::chrono::steady_clock::time_point lastFlush_{};  // guarded by scheduleMutex_
  bool inFlight_ = false;                              // main thread only
  std::size_t inFlightBytes_ = 0;                      // main thread only
  bool ready_ = false;                                 // main thread only
};

}  // namespace tamrok::shell::gtk
