#pragma once
// The loopback shell: serves the page to a browser and carries calls and events over a
// WebSocket, so tests (and a developer's browser) can drive the same App as the window does.
//
// Wire protocol (tests outside the project speak it; keep it exactly):
//   ready line on stdout:  devhost listening on http://127.0.0.1:PORT/?token=TOKEN
//   GET /?token=T, /index.html?token=T   the page, runtime script first inside <head>
//   GET /other/path                       that file of the page (no token), else 404
//   WebSocket /bridge?token=T             JSON text frames
//   missing or wrong token on / or /bridge: 403
//   call    {"id": 7, "method": "Login", "args": ["a@b.c", "pw"]}   ("args" absent = [])
//   answer  {"id": 7, "result": V} | {"id": 7, "error": "text"}     (id null if unreadable)
//   event   {"event": "relay-progress", "payload": V}, no "payload" key when there is none;
//           several waiting events travel as one frame holding a JSON array of them, in order.
//           Every bridge client gets every event emitted while it is connected.
//           Events leave at most once per kFlushEvery. None is dropped, except a transfer's
//           progress that a newer one of the same transfer supersedes while more than 64
//           entries wait (shell/event_queue.h); while kEventBacklogBytes of them wait for the
//           page (queued or unwritten), emitters other than the io thread wait, so a realtime
//           flood slows to the page's pace instead of piling up in memory.
//   controls handled here, answering null:
//     devhost.queueDialog(string | [string] | null)  answer of the next native dialog
//     devhost.dropFiles([path, ...])                  a drop of those files on the drop target;
//           it travels as the internal event "devhost.fileDrop" that the runtime gives to
//           tamrok.onFileDrop() handlers only.
//     devhost.sendPaths([path, ...])                  the paths handed over as a second start of
//           the window with those arguments would (relative ones read from the devhost's
//           working folder): staged for TakeStagedPaths, and the event "send-paths".
//   openInBrowser(url) emits "devhost.openURL" with the address and opens nothing.
//   showInFolder(path) emits "devhost.showInFolder" with the path and opens nothing.
//
// Responsible for the shell side of App (events, dialogs, browser) and for running each call
// on a thread of its own. Not responsible for checking arguments of App's operations (the
// binding table does) nor for signals (the process's signal watch calls stop()). run() does
// not call App::shutdown(); its caller does afterwards (app/process_start.h), then
// finishCalls().
//
// Lifetime: App must outlive this object and must have stopped its own threads (realtime
// client) before it is destroyed, since they emit events through it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "shell/call_threads.h"
#include "shell/devhost/access_token.h"
#include "shell/devhost/dialog_queue.h"
#include "shell/event_backlog.h"
#include "shell/event_queue.h"
#include "shell/shell.h"
#include "support/result.h"

namespace tamrok {
class App;
}

namespace tamrok::shell {
struct BridgeCall;
}

namespace tamrok::shell::devhost {

class DevhostServer;
class PageRoutes;

// A setting the devhost refuses to start with (a guessable token); main ends with status 2.
class RefusedSetting : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct DevhostOptions {
  std::uint16_t port = 0;  // 0: any free port
  std::string token;       // required; an empty token admits nobody
};

// TAMROK_DEVHOST_PORT (default 0) and TAMROK_DEVHOST_TOKEN (default: 32 random hex characters
// from `random`). Throws RefusedSetting for a token shorter than kMinTokenLength characters,
// std::invalid_argument for a port that is not a number from 0 to 65535, and
// std::runtime_error when no token can be made (start-up only; the caller reports it).
DevhostOptions optionsFromEnvironment(const RandomSource& random = kernelRandom);

class DevhostShell : public ShellContext {
 public:
  // What may wait for the page before emitters are held back: a few seconds of the busiest
  // realtime traffic, and far more than an upload's progress events ever need.
  static constexpr std::size_t kEventBacklogBytes = 2 * 1024 * 1024;
  // Events leave at most once per frame of a display, as the window's do: a burst (a
  // download's 32 KiB writes at hundreds of MB/s) then travels as one frame per 16 ms instead
  // of a frame per event, and its waiting progress can be superseded (shell/event_queue.h).
  // An event after a quiet spell leaves at once.
  static constexpr std::chrono::milliseconds kFlushEvery{16};

  DevhostShell(App& app, DevhostOptions options);
  ~DevhostShell() override;
  DevhostShell(const DevhostShell&) = delete;
  DevhostShell& operator=(const DevhostShell&) = delete;

  // Calls app.startup(*this), listens on 127.0.0.1, prints the ready line (flushed) and serves
  // until stop(); then closes every connection and joins the io thread before returning (calls
  // still running are left to finishCalls()). Fails when it cannot listen. Call once.
  Status run();
  // After run(): refuses new calls and waits at most `limit` for running ones. False when some
  // are still running; the caller then ends the process without destroying this object.
  bool finishCalls(std::chrono::milliseconds limit);
  // Makes run() return and releases every emitter waiting for the page. Any thread, any number
  // of times, also before run().
  void stop();

  const std::string& token() const { return token_; }
  // The bound port once run() is listening, else 0.
  std::uint16_t port() const;

  void emitEvent(records::PageEvent event) override;
  Result<DialogChoice> showDialog(const DialogRequest& request) override;
  Status showInFolder(const std::string& path) override;

 protected:
  void openInBrowserImpl(const std::string& url) override;

 private:
  void onFrame(std::uint64_t client, std::string text);  // io thread
  void runCall(std::uint64_t client, BridgeCall call);   // a call thread
  std::optional<std::string> runControl(const BridgeCall& call);
  void answer(std::uint64_t client, std::string frame);  // io thread
  void scheduleFlush();                                  // io thread
  void flushEvents();                                    // io thread

  App& app_;
  const std::uint16_t requestedPort_;
  const std::string token_;
  // Shared with the server's route hook (io thread); its port is set before the server starts.
  std::shared_ptr<PageRoutes> routes_;
  DialogQueue dialogs_;
  EventQueue events_;
  EventBacklog backlog_{kEventBacklogBytes};  // events_ plus the bridge clients' outboxes

  mutable std::mutex stateMutex_;
  std::condition_variable stopCv_;
  bool stopRequested_ = false;  // guarded by stateMutex_; set by stop(), awaited by run()
  std::uint16_t port_ = 0;      // guarded by stateMutex_

  // io thread only: when events last left, and whether a paced flush is waiting.
  std::chrono::steady_clock::time_point lastFlush_{};
  bool flushWaiting_ = false;

  // The io thread starts call threads and call threads post to the io thread, so teardown is
  // an order, not a member order: server_->stop() first (no new calls), then the calls are
  // joined (their late answers go to a stopped server and are dropped): run() then
  // finishCalls(), or the destructor.
  std::unique_ptr<DevhostServer> server_;  // owns the io thread: started by run()
  CallThreads calls_;                      // started by onFrame() on the io thread
};

}  // namespace tamrok::shell::devhost
