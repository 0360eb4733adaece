#include "shell/gtk/event_pump.h"

#include <algorithm>
#include <utility>

#include "shell/bridge_protocol.h"
#include "shell/gtk/main_thread.h"

namespace tamrok::shell::gtk {

std::shared_ptr<EventPump> EventPump::create(WebKitWebView* view) {
  return std::make_shared<EventPump>(Key{}, view);
}

void EventPump::emit(const records::PageEvent& event) {
  if (closed_.load(std::memory_order_acquire)) return;
  std::string object = eventObject(event.name, event.payload);
  if (std::this_thread::get_id() != mainThread_) {
    backlog_.waitForRoom();
    if (closed_.load(std::memory_order_acquire)) return;
  }
  backlog_.add(object.size());
  if (queue_.pushObject(std::move(object), event.progress)) requestFlush();
}

void EventPump::pushAnswer(std::string answerObject) {
  if (closed_.load(std::memory_order_acquire)) return;
  backlog_.add(answerObject.size());
  if (queue_.pushObject(std::move(answerObject))) requestFlush();
}

void EventPump::pageReady() {
  ready_ = true;
  requestFlush();
}

void EventPump::close() {
  closed_.store(true, std::memory_order_release);
  backlog_.stop();  // nothing will drain it any more
  view_ = nullptr;
  while (queue_.takeBatch(kMaxEntriesPerBatch)) {
  }
}

void EventPump::requestFlush() {
  unsigned delayMs = 0;
  {
    std::lock_guard lock(scheduleMutex_);
    if (flushScheduled_) return;
    flushScheduled_ = true;
    // Paced to one batch per frame: a lone event goes at once, a stream waits for the frame.
    auto next = lastFlush_ + kFrame;
    auto now = std::chrono::steady_clock::now();
    if (next > now) {
      delayMs =
          static_cast<unsigned>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
    }
  }
  std::weak_ptr<EventPump> weak = weak_from_this();
  runOnMainThreadAfter(delayMs, [weak] {
    if (auto self = weak.lock()) self->flush();
  });
}

void EventPump::flush() {
  {
    std::lock_guard lock(scheduleMutex_);
    flushScheduled_ = false;
  }
  // One batch in the web process at a time: the answer to this one schedules the next, so a
  // page that falls behind slows the pump down instead of piling up evaluations.
  if (closed_.load(std::memory_order_acquire) || view_ == nullptr || !ready_ || inFlight_) {
    return;
  }
  auto batch = queue_.takeBatch(kMaxEntriesPerBatch);
  if (!batch) return;
  {
    std::lock_guard lock(scheduleMutex_);
    lastFlush_ = std::chrono::steady_clock::now();
  }
  std::string script = "window.__tamrokDeliver(" + batch->frame + ")";
  inFlight_ = true;
  // What emit() and pushAnswer() counted for the entries that left the queue.
  inFlightBytes_ = batch->bytes;
  auto weak = std::make_unique<std::weak_ptr<EventPump>>(weak_from_this());
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, onEvaluated, weak.release());
}

void EventPump::onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<EventPump>> weak(static_cast<std::weak_ptr<EventPump>*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  // A failed batch (the page was replaced or its handler threw past the runtime) is not
  // retried: the runtime already isolates handlers, so a failure means no page to receive it.
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  if (auto self = weak->lock()) self->evaluated();
}

void EventPump::evaluated() {
  inFlight_ = false;
  backlog_.release(inFlightBytes_);
  inFlightBytes_ = 0;
  requestFlush();
}

}  // namespace tamrok::shell::gtk
