#pragma once
// The one record of every transfer the signed-in user sends, receives or was told about:
// single files and folders (a folder is one entry with its files inside), their states, bytes
// and speeds, and the change feed the page follows ("transfer-updated", "transfer-removed").
// The transfer code, realtime messages and list reloads tell it what happened; the page reads
// it whole with list() and then follows the feed.
//
// It moves no byte, makes no request, removes no file and owns no thread: time passes only
// through the clock it is given, and whoever owns it calls tick() when nextDue() comes (the
// LedgerPump in the product, the tests directly). Safe from any thread. The feed's callback
// runs on the thread whose call caused the change, one event at a time and in the order the
// changes were made; it must not call back into the ledger.
//
// The feed: an entry's update goes out at once when its state changed (a folder's own state,
// not a file's), otherwise at most once per event interval; a queued update is replaced by a
// newer one of the same entry and the last one always goes out. A folder's update carries
// only the files changed since that folder's previous update.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/transfers/ledger_speed.h"
#include "app/transfers/ledger_store.h"
#include "json/value.h"
#include "records/folder_manifest.h"
#include "records/transfer.h"
#include "records/transfer_entry.h"
#include "support/result.h"

namespace tamrok {

class TransferLedger {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  // Receives "transfer-updated" with an entry, or "transfer-removed" with {"id": ID}.
  using Emit = std::function<void(std::string_view event, const json::Value& payload)>;

  // The words of "state".
  enum class State {
    Uploading,      // this client is sending it
    Sent,           // stored by the relay; the recipient is not done with it yet
    PeerUploading,  // the sender is still sending it
    Ready,          // stored by the relay, waiting for this client to accept and fetch it
    Downloading,    // this client is fetching it
    Paused,         // a download stopped by the user (or by sign-out or the end of the run)
    Interrupted,    // the sender's progress stopped coming, or the realtime link dropped
    Done,           // the recipient has it
    Failed,         // gave up, with the reason in "error"
    Cancelled,      // by me or by the peer ("cancelled_by")
    Declined,       // by the recipient
  };
  static constexpr std::size_t kStateCount = 11;
  static std::string_view stateName(State state);
  static std::optional<State> stateFromName(std::string_view name);
  // Done, failed, cancelled, declined.
  static bool isFinished(State state);

  struct Options {
    Now now = [] { return Clock::now(); };
    std::chrono::milliseconds eventInterval{100};
    // A peer's upload that sent no report for this long is "interrupted".
    std::chrono::milliseconds stallInterval = stallIntervalFromEnvironment();
  };
  // One minute, or TAMROK_PEER_STALL_SECONDS when it holds a positive whole number.
  static std::chrono::milliseconds stallIntervalFromEnvironment();

  // What ResumeDownload continues: one file into its destination, or a folder's unfinished
  // files under the root and name its download was started with.
  struct ResumePlan {
    std::string id;
    bool folder = false;
    std::string destination;  // a file's destination
    std::string rootDir;      // a folder's DownloadFolder arguments
    std::string folderName;
    std::vector<records::FolderFileManifest> files;  // a folder's files not done yet
  };

  explicit TransferLedger(Emit emit);
  TransferLedger(Emit emit, Options options);
  TransferLedger(const TransferLedger&) = delete;
  TransferLedger& operator=(const TransferLedger&) = delete;

  // ---- the user ----
  // Starts the ledger of `userID` from what was kept for them: a download that was running
  // comes back paused, a peer's upload that was running comes back interrupted. Emits nothing
  // (the page reads the list at sign-in).
  void signIn(const std::string& userID, std::vector<KeptEntry> kept);
  // Forgets every entry. Emits nothing.
  void signOut();
  std::string userID() const;

  // ---- reading ----
  // Every entry, newest first, folders with all their files.
  std::vector<records::TransferEntry> list() const;
  // An entry or a folder's file by its ID.
  std::optional<records::TransferEntry> find(const std::string& id) const;
  // The folder holding the file `id`, when it is a folder's file.
  std::optional<std::string> folderOf(const std::string& id) const;
  // IDs of this client's running uploads and of its downloads (running or paused), for
  // sign-out: top-level entries and folders' files alike.
  std::vector<std::string> runningUploads() const;
  std::vector<std::string> runningDownloads() const;

  // ---- this client's sends ----
  void uploadStarted(const std::string& id, const std::string& peerID, const std::string& name,
                     std::int64_t size, const std::string& sourcePath);
  // A folder send: one entry, its files uploading one after another in manifest order.
  void folderSendStarted(const records::FolderManifest& manifest, const std::string& peerID,
                         const std::string& sourcePath, const std::vector<std::string>& filePaths);
  // The relay stored it. `error` is set when a cancel of it could not be made good.
  void uploadStored(const std::string& id, const std::string& error = {});

  // ---- what the peer tells ----
  // A folder announced by its sender. Single entries already made for its files (their
  // progress may come first) are folded into it.
  void peerAnnouncedFolder(const std::string& peerID, const records::FolderManifest& manifest);
  // A report of the sender's upload ("relay-upload-progress"); makes the entry when unknown.
  void peerProgress(const std::string& peerID, const std::string& id, const std::string& name,
                    std::int64_t size, std::int64_t done);
  // The relay stored a file for this user ("relay-ready").
  void peerStored(const std::string& peerID, const std::string& id, const std::string& name,
                  std::int64_t size);
  // The recipient fetched one of this user's sends ("relay-complete" from the service).
  void peerFetched(const std::string& id);
  // The other side cancelled ("relay-cancelled").
  void peerCancelled(const std::string& id);
  // The realtime link dropped: every peer upload still running is interrupted.
  void linkDropped();
  // Names the service gave for a user (contacts); "" is no name.
  void setPeerName(const std::string& peerID, const std::string& name);

  // ---- this client's receives ----
  void accepted(const std::string& id);
  void declined(const std::string& id);
  void downloadStarted(const std::string& id, const std::string& destination);
  // A DownloadFolder for a known folder: records where it goes, so it can be continued.
  void folderDownloadStarted(const std::string& folderID, const std::string& rootDir,
                             const std::string& folderName);
  void downloadFinished(const std::string& id);
  void downloadPaused(const std::string& id);

  // ---- either direction ----
  // Bytes done by this client's upload or download.
  void progress(const std::string& id, std::int64_t done);
  void failed(const std::string& id, const std::string& error);
  void cancelledByMe(const std::string& id);

  // ---- list reloads ----
  // Taken before a reload's request; what the reload brings is then applied only to entries
  // that have not changed since, so an older reload never undoes a newer decision.
  std::uint64_t beginReload() const;
  // The incoming list: makes entries for transfers not known yet, marks stored ones ready and
  // accepted ones accepted, and drops single ready entries the service no longer lists.
  void applyIncoming(std::uint64_t ticket, const std::vector<records::Transfer>& list);
  // The history: ends known entries the service reports ended (completed, declined,
  // cancelled, failed). Unknown transfers are not added.
  void applyHistory(std::uint64_t ticket, const std::vector<records::Transfer>& list);

  // ---- the page's operations ----
  // Removes a finished entry (a "sent" one too); "transfer is still running: ID" otherwise.
  // An unknown ID is already gone and succeeds.
  Status dismiss(const std::string& id);
  // A paused or failed download of this user's (the caller checks a failed one's partial);
  // "nothing to resume: ID" otherwise.
  Result<ResumePlan> resumePlan(const std::string& id) const;

  // ---- time and keeping ----
  // Sends queued updates whose time has come and marks stalled peer uploads interrupted.
  void tick();
  // When tick() has work next; nullopt when nothing waits.
  std::optional<Clock::time_point> nextDue() const;
  // Called (outside the ledger's state lock) when nextDue() may have moved earlier or the
  // kept receives changed, so a pump waiting for the next due time wakes up. An empty
  // function stops the calls; once setWake returns, the previous function is not called.
  void setWake(std::function<void()> wake);
  // True when the receives to keep changed since the last takeKept().
  bool keptChanged() const;
  // The signed-in user's receives to keep, newest first, when they changed since the last
  // call (and someone is signed in); clears keptChanged(). Bytes done alone do not count as a
  // change (a download would be written every second), unless `withProgress`: the last save of
  // a run keeps how far each download came.
  struct KeptSnapshot {
    std::string userID;
    std::vector<KeptEntry> entries;
  };
  std::optional<KeptSnapshot> takeKept(bool withProgress = false);

 private:
  struct FileSlot {
    State state = State::Ready;
    LedgerSpeed speed;
    std::uint64_t changeSeq = 0;  // the file's last change not made by a reload
  };
  struct Slot {
    records::TransferEntry entry;  // for a folder: its files in entry.Files
    State state = State::Ready;
    LedgerSpeed speed;
    std::uint64_t changeSeq = 0;  // the entry's (a folder's own) last change not by a reload
    std::uint64_t order = 0;      // newer entries have larger numbers
    std::string downloadRoot, downloadName;
    // A folder's files: per-file state, counts of files in each state, changed files.
    std::vector<FileSlot> files;
    std::array<std::size_t, kStateCount> counts{};
    std::set<std::size_t> changedFiles;
    // The feed.
    std::optional<Clock::time_point> lastEmitted;
    bool pending = false;
    // The last report of the sender's upload (peer uploads only).
    std::optional<Clock::time_point> lastPeerReport;
  };
  // A top-level entry, or one of a folder's files.
  struct Target {
    Slot* slot = nullptr;
    std::optional<std::size_t> file;
  };
  struct Event {
    std::string name;
    json::Value payload;
  };
  // Collects events under the lock and emits them after it, in order.
  class Batch;

  Target locate(const std::string& id);
  const records::TransferEntry* locateEntry(const std::string& id) const;
  State stateOf(const Target& t) const;
  records::TransferEntry& entryOf(const Target& t);
  Slot& addSlot(records::TransferEntry entry, State state);
  void removeSlot(const std::string& id, std::vector<Event>& out);
  // Sets a target's state; a folder's own state follows its files.
  void setState(const Target& t, State state);
  void setFolderFileState(Slot& folder, std::size_t index, State state);
  void rollUp(Slot& folder);
  void setDone(const Target& t, std::int64_t done);
  // How a change is fed: `urgent` sends the update at once (a user's decision; a change of
  // the entry's own state always does), `keep` marks the kept receives changed, `byReload`
  // leaves the change number alone (a reload never outranks a later reload's ticket).
  struct Change {
    bool urgent = false;
    bool keep = false;
    bool byReload = false;
  };
  // Records a change of `t`, whose entry had the state `before`, and queues or emits its
  // update.
  void changed(const Target& t, State before, Batch& batch, Change change);
  void feed(Slot& slot, bool stateChanged, std::vector<Event>& out);
  void emitNow(Slot& slot, std::vector<Event>& out);
  void stallCheck(Slot& slot, Clock::time_point now, std::vector<Event>& out);
  // A sign of life of the sender's upload: an interrupted upload runs again.
  void peerActivity(const Target& t);
  // A receive entry made from what the peer or a reload told.
  Slot& addReceive(const std::string& peerID, const std::string& id, const std::string& name,
                   std::int64_t size, State state);
  // A folder entry (its files already in `folder.Files`), every file starting in `fileState`
  // unless `fileStates` gives one per file.
  Slot& addFolder(records::TransferEntry folder, State fileState,
                  const std::vector<State>& fileStates = {});
  // Moves the target, or every file of a folder target, that is in one of `from` to `to`,
  // and lets `adjust` fix the moved entries' other fields. False when nothing moved.
  bool setEach(const Target& t, std::initializer_list<State> from, State to,
               const std::function<void(records::TransferEntry&)>& adjust = {});
  // The change number a reload compares its ticket with.
  std::uint64_t changeSeqOf(const Target& t) const;
  static bool isRunning(State state);

  Emit emit_;
  Options options_;

  // Held while events are built and sent, so they reach the page in the order of the changes.
  std::mutex emitMutex_;
  std::function<void()> wake_;  // guarded by emitMutex_
  mutable std::mutex mutex_;    // guards everything below
  std::string userID_;
  std::unordered_map<std::string, Slot> slots_;
  // A folder's file ID -> the folder's ID and the file's index.
  std::unordered_map<std::string, std::pair<std::string, std::size_t>> fileIndex_;
  std::unordered_map<std::string, std::string> peerNames_;  // from setPeerName
  std::uint64_t seq_ = 0;                                   // change numbers
  std::uint64_t order_ = 0;                                 // entry order
  bool keptChanged_ = false;
  bool progressUnsaved_ = false;  // a receive's bytes done moved since the last takeKept()
};

}  // namespace tamrok
