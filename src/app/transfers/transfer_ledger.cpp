// The ledger's bookkeeping: entries and folders, states and their roll-up, the change feed and
// the clock. What each outside happening does to an entry is in transfer_ledger_events.cpp.
#include "app/transfers/transfer_ledger.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "app/transfers/transfer_ledger_batch.h"

namespace tamrok {

namespace {

// Each name's position is the numeric value of its State: stateName() indexes by it and
// stateFromName() casts the position back, so the enum and this table must change together. The
// names are also what kept entries are restored from, so a renamed state would come back as
// Failed.
constexpr std::array<std::string_view, TransferLedger::kStateCount> kStateNames = {
    "uploading",   "sent", "peer-uploading", "ready",     "downloading", "paused",
    "interrupted", "done", "failed",         "cancelled", "declined"};

std::size_t indexOf(TransferLedger::State state) { return static_cast<std::size_t>(state); }

}  // namespace

std::string_view TransferLedger::stateName(State state) { return kStateNames[indexOf(state)]; }

std::optional<TransferLedger::State> TransferLedger::stateFromName(std::string_view name) {
  for (std::size_t i = 0; i < kStateNames.size(); ++i) {
    if (kStateNames[i] == name) return static_cast<State>(i);
  }
  return std::nullopt;
}

// Paused and Interrupted are neither finished nor running: such a transfer moves no bytes but has
// no outcome yet.
bool TransferLedger::isFinished(State state) {
  return state == State::Done || state == State::Failed || state == State::Cancelled ||
         state == State::Declined;
}

bool TransferLedger::isRunning(State state) {
  return state == State::Uploading || state == State::PeerUploading || state == State::Downloading;
}

std::chrono::milliseconds TransferLedger::stallIntervalFromEnvironment() {
  constexpr std::chrono::milliseconds kDefault = std::chrono::minutes(1);
  const char* text = std::getenv("TAMROK_PEER_STALL_SECONDS");
  if (text == nullptr) return kDefault;
  const std::string_view value(text);
  long long seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // The whole text must be a positive number: "30" gives 30 seconds, while "30s", " 30", "0" and
  // an empty value all give the default minute.
  if (error != std::errc() || end != value.data() + value.size() || seconds <= 0) return kDefault;
  return std::chrono::seconds(seconds);
}

TransferLedger::TransferLedger(Emit emit) : TransferLedger(std::move(emit), Options{}) {}

TransferLedger::TransferLedger(Emit emit, Options options)
    : emit_(std::move(emit)), options_(std::move(options)) {}

void TransferLedger::setWake(std::function<void()> wake) {
  std::lock_guard lock(emitMutex_);
  wake_ = std::move(wake);
}

// ---- the user ----

void TransferLedger::signIn(const std::string& userID, std::vector<KeptEntry> kept) {
  Batch batch(*this);
  slots_.clear();
  fileIndex_.clear();
  userID_ = userID;
  // Entries just loaded count as already saved, so signing in does not by itself make takeKept()
  // hand them back.
  keptChanged_ = false;
  // Kept newest first; numbered oldest first.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    records::TransferEntry& entry = it->entry;
    // The loop runs from the oldest entry, so of two with the same ID the older one stays.
    if (entry.ID.empty() || slots_.contains(entry.ID)) continue;
    // What ran when the last run ended does not run now.
    const auto restored = [](std::string_view name) {
      // A name this table does not know becomes Failed, so the entry stays listed but counts as
      // finished.
      State state = stateFromName(name).value_or(State::Failed);
      if (state == State::Downloading) return State::Paused;
      if (state == State::PeerUploading) return State::Interrupted;
      if (state == State::Uploading) return State::Failed;
      return state;
    };
    const State state = restored(entry.State);
    // The files are taken out first and put back one by one below, because entry.Files and
    // slot.files must stay parallel: index i means the same file in both.
    std::vector<records::TransferEntry> files = std::move(entry.Files);
    entry.Files.clear();
    Slot& slot = addSlot(std::move(entry), state);
    slot.downloadRoot = std::move(it->downloadRoot);
    slot.downloadName = std::move(it->downloadName);
    if (slot.entry.Kind != "folder") continue;
    for (records::TransferEntry& file : files) {
      if (file.ID.empty() || fileIndex_.contains(file.ID) || slots_.contains(file.ID)) continue;
      const State fileState = restored(file.State);
      file.State = std::string(stateName(fileState));
      file.Speed = 0;
      file.Files.clear();
      // The index is the size before the push, so skipped files leave no gap: if the second of
      // three has an empty ID, the third is stored at index 1.
      fileIndex_[file.ID] = {slot.entry.ID, slot.files.size()};
      slot.entry.Files.push_back(std::move(file));
      slot.files.push_back(FileSlot{fileState, {}, 0});
      // Counted directly, since the file has no earlier state here for setFolderFileState() to
      // subtract.
      ++slot.counts[indexOf(fileState)];
    }
    // The folder's state is worked out again from its restored files. If that equals the restored
    // state, rollUp() leaves the kept Error and CancelledBy alone; a folder without files keeps
    // its own state.
    if (!slot.files.empty()) rollUp(slot);
  }
}

void TransferLedger::signOut() {
  Batch batch(*this);
  slots_.clear();
  fileIndex_.clear();
  userID_.clear();
  keptChanged_ = false;
}

std::string TransferLedger::userID() const {
  std::lock_guard lock(mutex_);
  return userID_;
}

// ---- reading ----

std::vector<records::TransferEntry> TransferLedger::list() const {
  std::lock_guard lock(mutex_);
  std::vector<const Slot*> sorted;
  sorted.reserve(slots_.size());
  for (const auto& [id, slot] : slots_) sorted.push_back(&slot);
  std::sort(sorted.begin(), sorted.end(),
            [](const Slot* a, const Slot* b) { return a->order > b->order; });
  std::vector<records::TransferEntry> out;
  out.reserve(sorted.size());
  for (const Slot* slot : sorted) out.push_back(slot->entry);
  return out;
}

std::optional<records::TransferEntry> TransferLedger::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const records::TransferEntry* entry = locateEntry(id);
  if (entry == nullptr) return std::nullopt;
  // The copy is made while the lock is held, as the pointer leads into the ledger's own data.
  return *entry;
}

std::optional<std::string> TransferLedger::folderOf(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = fileIndex_.find(id);
  if (it == fileIndex_.end()) return std::nullopt;
  return it->second.first;
}

std::vector<std::string> TransferLedger::runningUploads() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const auto& [id, slot] : slots_) {
    if (slot.entry.Direction != "send") continue;
    // A folder with files is Uploading only through them, so it adds its files' IDs and not its
    // own: with one file uploading and one sent, only the first is returned.
    if (slot.files.empty() && slot.state == State::Uploading) ids.push_back(id);
    for (std::size_t i = 0; i < slot.files.size(); ++i) {
      if (slot.files[i].state == State::Uploading) ids.push_back(slot.entry.Files[i].ID);
    }
  }
  return ids;
}

std::vector<std::string> TransferLedger::runningDownloads() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  const auto downloading = [](State s) { return s == State::Downloading; };
  for (const auto& [id, slot] : slots_) {
    if (slot.entry.Direction != "receive") continue;
    if (slot.files.empty() && downloading(slot.state)) ids.push_back(id);
    for (std::size_t i = 0; i < slot.files.size(); ++i) {
      if (downloading(slot.files[i].state)) ids.push_back(slot.entry.Files[i].ID);
    }
  }
  return ids;
}

// ---- entries and states ----

TransferLedger::Target TransferLedger::locate(const std::string& id) {
  // Top-level entries are looked up before folder files. An ID found in neither map gives a
  // default Target, which must not reach stateOf() or entryOf(), since both follow its slot
  // unchecked.
  if (auto it = slots_.find(id); it != slots_.end()) return {&it->second, std::nullopt};
  if (auto it = fileIndex_.find(id); it != fileIndex_.end()) {
    auto folder = slots_.find(it->second.first);
    if (folder != slots_.end()) return {&folder->second, it->second.second};
  }
  return {};
}

const records::TransferEntry* TransferLedger::locateEntry(const std::string& id) const {
  if (auto it = slots_.find(id); it != slots_.end()) return &it->second.entry;
  if (auto it = fileIndex_.find(id); it != fileIndex_.end()) {
    auto folder = slots_.find(it->second.first);
    if (folder != slots_.end()) return &folder->second.entry.Files[it->second.second];
  }
  return nullptr;
}

TransferLedger::State TransferLedger::stateOf(const Target& t) const {
  return t.file ? t.slot->files[*t.file].state : t.slot->state;
}

records::TransferEntry& TransferLedger::entryOf(const Target& t) {
  return t.file ? t.slot->entry.Files[*t.file] : t.slot->entry;
}

TransferLedger::Slot& TransferLedger::addSlot(records::TransferEntry entry, State state) {
  const std::string id = entry.ID;
  Slot& slot = slots_[id];
  // Adding an ID that is already listed starts it afresh: old speed samples, counts and pending
  // updates go, and it gets a new place in the order. The file index is not touched here; whoever
  // adds a folder's files fills it.
  slot = Slot{};
  slot.entry = std::move(entry);
  slot.entry.State = std::string(stateName(state));
  slot.entry.Speed = 0;
  slot.state = state;
  slot.order = ++order_;
  slot.changeSeq = ++seq_;
  return slot;
}

void TransferLedger::removeSlot(const std::string& id, std::vector<Event>& out) {
  auto it = slots_.find(id);
  if (it == slots_.end()) return;
  // The file IDs are read from the slot, so the index has to be cleared before the slot is erased.
  for (const records::TransferEntry& file : it->second.entry.Files) fileIndex_.erase(file.ID);
  // Only received entries are kept, so removing a sent one leaves nothing to save.
  if (it->second.entry.Direction == "receive") keptChanged_ = true;
  slots_.erase(it);
  out.push_back({"transfer-removed", records::toJson(records::TransferRemoved{id})});
}

void TransferLedger::setState(const Target& t, State state) {
  // A file's change also rolls up into its folder, and rollUp() comes back here with no file
  // index, so the recursion ends at the folder. Neither step sends an update; the caller feeds the
  // slot afterwards.
  if (t.file) return setFolderFileState(*t.slot, *t.file, state);
  Slot& slot = *t.slot;
  if (slot.state == state) return;
  slot.state = state;
  slot.entry.State = std::string(stateName(state));
  if (!isRunning(state)) {
    // The samples go with the state, so a resumed transfer does not count its idle time in the new
    // speed.
    slot.speed.reset();
    slot.entry.Speed = 0;
  }
}

void TransferLedger::setFolderFileState(Slot& folder, std::size_t index, State state) {
  FileSlot& file = folder.files[index];
  if (file.state == state) return;
  // The counts always add up to the number of files; rollUp() decides from them without walking
  // the list.
  --folder.counts[indexOf(file.state)];
  ++folder.counts[indexOf(state)];
  file.state = state;
  records::TransferEntry& entry = folder.entry.Files[index];
  entry.State = std::string(stateName(state));
  if (!isRunning(state)) {
    file.speed.reset();
    entry.Speed = 0;
  }
  // Marks the file for the folder's next update, which carries only marked files.
  folder.changedFiles.insert(index);
  rollUp(folder);
}

void TransferLedger::rollUp(Slot& folder) {
  const std::size_t n = folder.files.size();
  if (n == 0) return;
  const auto count = [&](State s) { return folder.counts[indexOf(s)]; };
  const std::size_t ended =
      count(State::Done) + count(State::Failed) + count(State::Cancelled) + count(State::Declined);
  State state;
  if (count(State::Done) == n) {
    state = State::Done;
  } else if (ended == n) {
    // With every file ended, one failure outweighs the rest: one done, one failed and one
    // cancelled make the folder Failed with "1 of 3 files failed".
    if (count(State::Failed) > 0) {
      state = State::Failed;
    } else if (count(State::Declined) == n) {
      state = State::Declined;
    } else if (count(State::Done) == 0) {
      // Also covers a mix of declined and cancelled files, since Declined needs all of them.
      state = State::Cancelled;
    } else {
      // Some files arrived and the rest were called off: what arrived is the outcome.
      state = State::Done;
    }
  } else if (folder.entry.Direction == "send") {
    // A folder being sent is Sent whenever no file is uploading but some have not ended, so one
    // failed file and one sent file still give Sent.
    state = count(State::Uploading) > 0 ? State::Uploading : State::Sent;
  } else if (count(State::Downloading) > 0) {
    // For a received folder the order of these tests is the priority: one paused file among four
    // ready ones makes the folder Paused, and a single download outranks both.
    state = State::Downloading;
  } else if (count(State::Paused) > 0) {
    state = State::Paused;
  } else if (count(State::Interrupted) > 0) {
    state = State::Interrupted;
  } else if (count(State::PeerUploading) > 0) {
    state = State::PeerUploading;
  } else {
    state = State::Ready;
  }

  // Compared before setState() overwrites the old state. The error and canceller are rewritten
  // only when the state changes, so a repeated roll-up does not wipe them.
  const bool entering = folder.state != state;
  setState(Target{&folder, std::nullopt}, state);
  if (!entering) return;
  folder.entry.Error.clear();
  folder.entry.CancelledBy.clear();
  if (state == State::Failed) {
    folder.entry.Error = std::to_string(count(State::Failed)) + " of " + std::to_string(n) +
                         (n == 1 ? " file failed" : " files failed");
  } else if (state == State::Cancelled) {
    for (std::size_t i = 0; i < n; ++i) {
      if (folder.files[i].state == State::Cancelled) {
        folder.entry.CancelledBy = folder.entry.Files[i].CancelledBy;
        break;
      }
    }
  }
}

void TransferLedger::setDone(const Target& t, std::int64_t done) {
  const Clock::time_point now = options_.now();
  Slot& slot = *t.slot;
  if (t.file) {
    records::TransferEntry& entry = slot.entry.Files[*t.file];
    FileSlot& file = slot.files[*t.file];
    // The folder's total moves by the difference, so this must come before entry.Done is replaced.
    // A file going from 300 to 500 adds 200; one starting over from 500 to 0 takes 500 off.
    slot.entry.Done += done - entry.Done;
    entry.Done = done;
    // Outside the running states the byte count is still updated but the speed stays as setState()
    // left it, at 0.
    if (isRunning(file.state)) {
      file.speed.sample(now, done);
      entry.Speed = file.speed.bytesPerSecond();
    }
    slot.changedFiles.insert(*t.file);
  } else {
    slot.entry.Done = done;
  }
  if (isRunning(slot.state)) {
    // The folder's speed is sampled from its own total, so it covers all files together rather
    // than the latest one.
    slot.speed.sample(now, slot.entry.Done);
    slot.entry.Speed = slot.speed.bytesPerSecond();
  }
}

// ---- the feed ----

void TransferLedger::feed(Slot& slot, bool urgent, std::vector<Event>& out) {
  const Clock::time_point now = options_.now();
  // An urgent update or a slot's first goes out at once; others wait until the interval since the
  // last one has passed. Held changes are not queued: the slot is only marked, and tick() later
  // sends its newest values in one update. The mark is set here only when lastEmitted has a value,
  // which tick() and nextDue() rely on when they dereference it.
  if (urgent || !slot.lastEmitted || now - *slot.lastEmitted >= options_.eventInterval) {
    emitNow(slot, out);
    return;
  }
  slot.pending = true;
}

void TransferLedger::emitNow(Slot& slot, std::vector<Event>& out) {
  records::TransferEntry& entry = slot.entry;
  json::Value payload;
  if (entry.Kind == "folder") {
    // The whole folder's fields, but only the files changed since its last update.
    std::vector<records::TransferEntry> files;
    // The file list is set aside while the folder is converted, so a large folder is not written
    // out in full for one changed file. It must be swapped back before the loop below, which reads
    // the entries by index.
    files.swap(entry.Files);
    payload = records::toJson(entry);
    entry.Files.swap(files);
    json::Value& changed = payload["files"];
    for (std::size_t index : slot.changedFiles)
      changed.push_back(records::toJson(entry.Files[index]));
    slot.changedFiles.clear();
  } else {
    payload = records::toJson(entry);
  }
  out.push_back({"transfer-updated", std::move(payload)});
  slot.lastEmitted = options_.now();
  slot.pending = false;
}

// ---- time ----

void TransferLedger::tick() {
  Batch batch(*this);
  const Clock::time_point now = options_.now();
  std::vector<Slot*> due;
  for (auto& [id, slot] : slots_) {
    // Runs before the pending test because it may send the slot's update itself, which clears the
    // mark.
    stallCheck(slot, now, batch.events);
    if (slot.pending && now - *slot.lastEmitted >= options_.eventInterval) due.push_back(&slot);
  }
  // Oldest first, so entries waiting longest go out first.
  std::sort(due.begin(), due.end(),
            [](const Slot* a, const Slot* b) { return *a->lastEmitted < *b->lastEmitted; });
  for (Slot* slot : due) {
    if (slot->pending) emitNow(*slot, batch.events);
  }
}

void TransferLedger::stallCheck(Slot& slot, Clock::time_point now, std::vector<Event>& out) {
  // A folder has one report time for all its files, so when it runs out every file still in
  // PeerUploading is interrupted together.
  if (!slot.lastPeerReport || now - *slot.lastPeerReport < options_.stallInterval) return;
  // Remembered because a folder's state may not change with its files': while another file is
  // downloading, the folder stays Downloading.
  const State before = slot.state;
  bool any = false;
  if (slot.files.empty()) {
    if (slot.state == State::PeerUploading) {
      setState(Target{&slot, std::nullopt}, State::Interrupted);
      any = true;
    }
  } else if (slot.counts[indexOf(State::PeerUploading)] > 0) {
    for (std::size_t i = 0; i < slot.files.size(); ++i) {
      if (slot.files[i].state == State::PeerUploading) {
        setFolderFileState(slot, i, State::Interrupted);
        any = true;
      }
    }
  }
  // Checked again only after the next report.
  slot.lastPeerReport.reset();
  // The report time is cleared even when nothing was interrupted; otherwise nextDue() would keep
  // returning a moment already past.
  if (!any) return;
  keptChanged_ = true;
  // Urgent only when the entry's own state changed; otherwise the update keeps to the usual
  // interval.
  feed(slot, slot.state != before, out);
}

std::optional<TransferLedger::Clock::time_point> TransferLedger::nextDue() const {
  std::lock_guard lock(mutex_);
  std::optional<Clock::time_point> next;
  const auto consider = [&](Clock::time_point at) {
    if (!next || at < *next) next = at;
  };
  for (const auto& [id, slot] : slots_) {
    // The two deadlines match the tests in tick() and stallCheck(), so a tick at the returned time
    // finds something due. With no update held and no report time set, the result is empty.
    if (slot.pending) consider(*slot.lastEmitted + options_.eventInterval);
    if (slot.lastPeerReport) consider(*slot.lastPeerReport + options_.stallInterval);
  }
  return next;
}

bool TransferLedger::keptChanged() const {
  std::lock_guard lock(mutex_);
  return keptChanged_;
}

std::optional<TransferLedger::KeptSnapshot> TransferLedger::takeKept(bool withProgress) {
  std::lock_guard lock(mutex_);
  // Progress alone yields a snapshot only when the caller asks for it with withProgress; any other
  // kept change always does.
  if (!keptChanged_ && !(withProgress && progressUnsaved_)) return std::nullopt;
  // Taking the snapshot clears both marks, so the caller has to save what it gets: the next call
  // returns nothing until something changes again. When signed out the marks are dropped too, as
  // there is no user to keep entries for.
  keptChanged_ = false;
  progressUnsaved_ = false;
  if (userID_.empty()) return std::nullopt;
  std::vector<const Slot*> receives;
  for (const auto& [id, slot] : slots_) {
    if (slot.entry.Direction == "receive") receives.push_back(&slot);
  }
  // Newest first, the order signIn() expects when it numbers the entries from the back.
  std::sort(receives.begin(), receives.end(),
            [](const Slot* a, const Slot* b) { return a->order > b->order; });
  KeptSnapshot out{userID_, {}};
  out.entries.reserve(receives.size());
  for (const Slot* slot : receives) {
    KeptEntry kept{slot->entry, slot->downloadRoot, slot->downloadName};
    // Speeds are cleared in the copy only; the live entries go on showing theirs.
    kept.entry.Speed = 0;
    for (records::TransferEntry& file : kept.entry.Files) file.Speed = 0;
    out.entries.push_back(std::move(kept));
  }
  return out;
}

}  // namespace tamrok
