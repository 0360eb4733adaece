// What each happening does to the ledger's entries: this client's sends and receives, the
// peer's realtime messages, list reloads and the page's own operations.
#include <algorithm>

#include "app/transfers/transfer_ledger.h"
#include "app/transfers/transfer_ledger_batch.h"

namespace tamrok {

namespace {

using State = TransferLedger::State;

// A plain scan of a short list; an empty list matches no state.
bool oneOf(State state, std::initializer_list<State> states) {
  return std::find(states.begin(), states.end(), state) != states.end();
}

// Every state that has not ended.
constexpr std::initializer_list<State> kOpen = {
    State::Uploading,   State::Sent,   State::PeerUploading, State::Ready,
    State::Downloading, State::Paused, State::Interrupted};

}  // namespace

// ---- helpers ----

void TransferLedger::changed(const Target& t, State before, Batch& batch, Change change) {
  // Callers alter the entry first and call this last, so everything below reads the entry as it
  // now stands.
  Slot& slot = *t.slot;
  // The number is what shields a decision from an older reload. If a reload takes ticket 7 and the
  // user then accepts, the entry gets 8, and 8 > 7 makes that reload pass it over.
  if (!change.byReload) {
    const std::uint64_t seq = ++seq_;
    // A file's change numbers that file alone, so a reload may still bring news of the other files
    // in the folder.
    if (t.file) {
      slot.files[*t.file].changeSeq = seq;
    } else {
      slot.changeSeq = seq;
    }
  }
  if (t.file) slot.changedFiles.insert(*t.file);
  // For a folder's file this compares the folder's state, not the file's. `before` must therefore
  // be read from the slot, and before the first call that can move a state.
  const bool stateChanged = slot.state != before;
  feed(slot, change.urgent || stateChanged, batch.events);
  // The update was queued rather than sent, so the pump must look at the due time again.
  if (slot.pending) batch.wake = true;
  // Only receives are kept. A change of the entry's own state marks them changed even when the
  // caller did not ask for it.
  if ((change.keep || stateChanged) && slot.entry.Direction == "receive") {
    keptChanged_ = true;
    batch.wake = true;
  }
}

// A file is covered by its own number and by its folder's. With the folder at 9 and the file at 4,
// a reload with ticket 6 skips the file, because a decision on the whole folder was made after the
// request.
std::uint64_t TransferLedger::changeSeqOf(const Target& t) const {
  if (!t.file) return t.slot->changeSeq;
  return std::max(t.slot->changeSeq, t.slot->files[*t.file].changeSeq);
}

// Works on one file, on all files of a folder, or on a single entry. Callers feed an update only
// when it returns true, so a repeated message that moves nothing stays silent.
bool TransferLedger::setEach(const Target& t, std::initializer_list<State> from, State to,
                             const std::function<void(records::TransferEntry&)>& adjust) {
  Slot& slot = *t.slot;
  bool moved = false;
  const auto moveFile = [&](std::size_t i) {
    if (!oneOf(slot.files[i].state, from)) return;
    // For a folder target `adjust` gets each moved file's entry, not the folder's own, and it runs
    // while the entry is still in its old state.
    if (adjust) adjust(slot.entry.Files[i]);
    setFolderFileState(slot, i, to);
    moved = true;
  };
  if (t.file) {
    moveFile(*t.file);
  } else if (!slot.files.empty()) {
    // Each file is judged by itself: with files Done, Sent, Sent and `from` holding only Sent, two
    // move and the finished one keeps its outcome.
    for (std::size_t i = 0; i < slot.files.size(); ++i) moveFile(i);
  } else if (oneOf(slot.state, from)) {
    // A folder without files also lands here and is moved like a single entry.
    if (adjust) adjust(slot.entry);
    setState(t, to);
    moved = true;
  }
  return moved;
}

TransferLedger::Slot& TransferLedger::addReceive(const std::string& peerID, const std::string& id,
                                                 const std::string& name, std::int64_t size,
                                                 State state) {
  records::TransferEntry entry;
  entry.ID = id;
  entry.Direction = "receive";
  entry.PeerID = peerID;
  // A name not known yet stays unset; setPeerName fills it in on existing entries when it comes.
  if (auto it = peerNames_.find(peerID); it != peerNames_.end()) entry.PeerName = it->second;
  entry.Name = name;
  entry.Size = size;
  entry.Kind = "file";
  return addSlot(std::move(entry), state);
}

TransferLedger::Slot& TransferLedger::addFolder(records::TransferEntry folder, State fileState,
                                                const std::vector<State>& fileStates) {
  // The files are taken out so that only accepted ones go back in, which keeps entry.Files and
  // slot.files in step index by index.
  std::vector<records::TransferEntry> files = std::move(folder.Files);
  folder.Files.clear();
  folder.Kind = "folder";
  // The totals are summed again from the accepted files: sizes 100 and 50 with 30 bytes done of
  // the first give 150 and 30.
  folder.Size = 0;
  folder.Done = 0;
  Slot& slot = addSlot(std::move(folder), fileState);
  slot.entry.Files.reserve(files.size());
  slot.files.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    records::TransferEntry& file = files[i];
    // An ID may have only one place in the ledger. As fileIndex_ fills during this loop, a second
    // use of an ID within the same folder is skipped too.
    if (file.ID.empty() || fileIndex_.contains(file.ID) || slots_.contains(file.ID)) continue;
    // `i` is the position in the input, skipped files included, so it is the right index for
    // fileStates but not for the slot's own lists.
    const State state = i < fileStates.size() ? fileStates[i] : fileState;
    file.State = std::string(stateName(state));
    file.Kind = "file";
    file.Direction = slot.entry.Direction;
    file.PeerID = slot.entry.PeerID;
    file.PeerName = slot.entry.PeerName;
    file.Speed = 0;
    file.Files.clear();
    slot.entry.Size += file.Size;
    slot.entry.Done += file.Done;
    // The index is the list's length before the file is appended, not `i`. For inputs A, A, B the
    // second A is skipped and B gets index 1 although `i` is 2.
    fileIndex_[file.ID] = {slot.entry.ID, slot.entry.Files.size()};
    // Every file counts as changed, so the folder's first update carries them all.
    slot.changedFiles.insert(slot.entry.Files.size());
    slot.entry.Files.push_back(std::move(file));
    slot.files.push_back(FileSlot{state, {}, 0});
    ++slot.counts[static_cast<std::size_t>(state)];
  }
  // The state passed to addSlot was provisional; the folder's own state can be settled only when
  // all files are counted.
  rollUp(slot);
  return slot;
}

// Only alters the entry and emits nothing. Callers read `before` first and call changed()
// afterwards.
void TransferLedger::peerActivity(const Target& t) {
  Slot& slot = *t.slot;
  slot.lastPeerReport = options_.now();
  if (slot.files.empty()) {
    if (slot.state == State::Interrupted) setState(t, State::PeerUploading);
    return;
  }
  // The count spares a walk over all files on each report, since usually none is interrupted.
  if (slot.counts[static_cast<std::size_t>(State::Interrupted)] == 0) return;
  for (std::size_t i = 0; i < slot.files.size(); ++i) {
    // A report on one file shows that the sender is alive, so every interrupted file of the folder
    // runs again.
    if (slot.files[i].state == State::Interrupted) {
      setFolderFileState(slot, i, State::PeerUploading);
    }
  }
}

// ---- this client's sends ----

void TransferLedger::uploadStarted(const std::string& id, const std::string& peerID,
                                   const std::string& name, std::int64_t size,
                                   const std::string& sourcePath) {
  Batch batch(*this);
  if (locate(id).slot) return;  // transfer IDs are never reused
  records::TransferEntry entry;
  entry.ID = id;
  entry.Direction = "send";
  entry.PeerID = peerID;
  if (auto it = peerNames_.find(peerID); it != peerNames_.end()) entry.PeerName = it->second;
  entry.Name = name;
  entry.Size = size;
  entry.Path = sourcePath;
  entry.Kind = "file";
  Slot& slot = addSlot(std::move(entry), State::Uploading);
  // A new entry has no earlier state to compare with, so it is fed directly as a state change and
  // goes out at once.
  feed(slot, true, batch.events);
}

void TransferLedger::folderSendStarted(const records::FolderManifest& manifest,
                                       const std::string& peerID, const std::string& sourcePath,
                                       const std::vector<std::string>& filePaths) {
  Batch batch(*this);
  if (locate(manifest.FolderId).slot) return;
  records::TransferEntry folder;
  folder.ID = manifest.FolderId;
  folder.Direction = "send";
  folder.PeerID = peerID;
  if (auto it = peerNames_.find(peerID); it != peerNames_.end()) folder.PeerName = it->second;
  folder.Name = manifest.FolderName;
  folder.Path = sourcePath;
  folder.Files.reserve(manifest.Files.size());
  for (std::size_t i = 0; i < manifest.Files.size(); ++i) {
    records::TransferEntry file;
    file.ID = manifest.Files[i].TransferId;
    file.Name = manifest.Files[i].RelativePath;
    file.Size = manifest.Files[i].FileSize;
    // Paths are matched to the manifest by position; when the list is shorter, the remaining files
    // have no path.
    if (i < filePaths.size()) file.Path = filePaths[i];
    folder.Files.push_back(std::move(file));
  }
  Slot& slot = addFolder(std::move(folder), State::Uploading);
  feed(slot, true, batch.events);
}

void TransferLedger::uploadStored(const std::string& id, const std::string& error) {
  Batch batch(*this);
  const Target t = locate(id);
  if (!t.slot || t.slot->entry.Direction != "send") return;
  // Two states are needed: the slot's for changed(), and the target's for the check below. They
  // differ when `id` is a folder's file.
  const State before = t.slot->state;
  const State state = stateOf(t);
  // A cancel whose DELETE failed leaves the stored transfer sent, with the reason.
  if (state != State::Uploading && !(state == State::Cancelled && !error.empty())) return;
  records::TransferEntry& entry = entryOf(t);
  // The last progress report may fall short of the end: 96 of 100 bytes becomes 100. A count
  // already above the size is not lowered.
  setDone(t, std::max(entry.Done, entry.Size));
  entry.Error = error;
  entry.CancelledBy.clear();
  setState(t, State::Sent);
  // A file stored inside a folder may leave the folder's state as it was, and its update then
  // waits for the event interval. A failed cancel is sent at once.
  changed(t, before, batch, {.urgent = !error.empty(), .keep = true});
}

// ---- what the peer tells ----

void TransferLedger::peerAnnouncedFolder(const std::string& peerID,
                                         const records::FolderManifest& manifest) {
  Batch batch(*this);
  // A repeated announcement changes nothing, so it cannot reset files that have moved on since.
  if (manifest.FolderId.empty() || locate(manifest.FolderId).slot) return;
  records::TransferEntry folder;
  folder.ID = manifest.FolderId;
  folder.Direction = "receive";
  folder.PeerID = peerID;
  if (auto it = peerNames_.find(peerID); it != peerNames_.end()) folder.PeerName = it->second;
  folder.Name = manifest.FolderName;
  std::vector<State> states;
  std::vector<std::string> folded;
  for (const records::FolderFileManifest& announced : manifest.Files) {
    records::TransferEntry file;
    State state = State::PeerUploading;
    // A file already known on its own (its progress or a reload came first) keeps what is
    // known about it and moves into the folder.
    if (auto it = slots_.find(announced.TransferId);
        it != slots_.end() && it->second.files.empty() && it->second.entry.Direction == "receive") {
      file = it->second.entry;
      state = it->second.state;
      folded.push_back(announced.TransferId);
    }
    // The manifest's name and size replace those of the single entry, while its state, bytes done
    // and acceptance carry over.
    file.ID = announced.TransferId;
    file.Name = announced.RelativePath;
    file.Size = announced.FileSize;
    folder.Files.push_back(std::move(file));
    states.push_back(state);
  }
  // The single entries must go before addFolder runs, as it skips any ID that still has a slot and
  // the file would be missing from the folder.
  for (const std::string& id : folded) removeSlot(id, batch.events);
  Slot& slot = addFolder(std::move(folder), State::PeerUploading, states);
  // The announcement counts as the first report, so the stall time runs from here even if no
  // progress follows.
  slot.lastPeerReport = options_.now();
  feed(slot, true, batch.events);
  keptChanged_ = true;
  batch.wake = true;
}

void TransferLedger::peerProgress(const std::string& peerID, const std::string& id,
                                  const std::string& name, std::int64_t size, std::int64_t done) {
  Batch batch(*this);
  Target t = locate(id);
  if (!t.slot) {
    Slot& slot = addReceive(peerID, id, name, size, State::PeerUploading);
    setDone(Target{&slot, std::nullopt}, done);
    slot.lastPeerReport = options_.now();
    feed(slot, true, batch.events);
    keptChanged_ = true;
    batch.wake = true;
    return;
  }
  if (t.slot->entry.Direction != "receive") return;
  const State state = stateOf(t);
  // Once the file is ready, downloading or ended, a late report is dropped; otherwise the sender's
  // byte count would overwrite that of this client's download.
  if (state != State::PeerUploading && state != State::Interrupted) return;
  const State before = t.slot->state;
  if (!t.slot->lastPeerReport) batch.wake = true;  // a stall deadline starts
  peerActivity(t);
  // A folder's file keeps the size from the manifest, because the folder's total was summed from
  // it.
  if (size > 0 && !t.file) t.slot->entry.Size = size;
  setDone(t, done);
  // `state` was read before peerActivity, so it still tells whether the upload was interrupted.
  // Only that revival is worth keeping; plain progress is not.
  changed(t, before, batch, {.keep = state == State::Interrupted});
}

void TransferLedger::peerStored(const std::string& peerID, const std::string& id,
                                const std::string& name, std::int64_t size) {
  Batch batch(*this);
  Target t = locate(id);
  if (!t.slot) {
    Slot& slot = addReceive(peerID, id, name, size, State::Ready);
    feed(slot, true, batch.events);
    keptChanged_ = true;
    batch.wake = true;
    return;
  }
  if (t.slot->entry.Direction != "receive") return;
  const State state = stateOf(t);
  // A second message for the same file stops here, so a download already running is not set back
  // to ready with zero bytes.
  if (state != State::PeerUploading && state != State::Interrupted) return;
  Slot& slot = *t.slot;
  const State before = slot.state;
  peerActivity(t);
  // From now on "done" counts this client's download.
  setDone(t, 0);
  if (size > 0 && !t.file) slot.entry.Size = size;
  setState(t, State::Ready);
  // Files of the folder that the sender has yet to deliver, counted after this file has become
  // ready.
  const auto waiting = [&] {
    return slot.counts[static_cast<std::size_t>(State::PeerUploading)] +
           slot.counts[static_cast<std::size_t>(State::Interrupted)];
  };
  // With two files ready and one still uploading the count is 1, so the folder stays under the
  // stall watch. A single entry has nothing more to wait for.
  if (!t.file || waiting() == 0) slot.lastPeerReport.reset();
  changed(t, before, batch, {.keep = true});
}

void TransferLedger::peerFetched(const std::string& id) {
  Batch batch(*this);
  const Target t = locate(id);
  if (!t.slot || t.slot->entry.Direction != "send") return;
  const State before = t.slot->state;
  // Given a folder's ID this ends each of its sent files; given a file's ID, only that one.
  if (setEach(t, {State::Sent}, State::Done)) changed(t, before, batch, {.keep = true});
}

void TransferLedger::peerCancelled(const std::string& id) {
  Batch batch(*this);
  const Target t = locate(id);
  if (!t.slot) return;
  const State before = t.slot->state;
  const auto byPeer = [](records::TransferEntry& e) { e.CancelledBy = "peer"; };
  // Works for sends and receives alike. Files of a folder that have already ended keep their
  // outcome.
  if (setEach(t, kOpen, State::Cancelled, byPeer)) {
    if (!t.file && t.slot->files.empty()) t.slot->lastPeerReport.reset();
    changed(t, before, batch, {.urgent = true, .keep = true});
  }
}

void TransferLedger::linkDropped() {
  Batch batch(*this);
  for (auto& [id, slot] : slots_) {
    if (slot.entry.Direction != "receive") continue;
    const Target t{&slot, std::nullopt};
    const State before = slot.state;
    if (setEach(t, {State::PeerUploading}, State::Interrupted)) {
      // Without a last report there is no stall to measure; the next sign of life sets it again.
      slot.lastPeerReport.reset();
      // An interruption is an assumption, not a decision. It takes no change number, so a reload
      // requested before the drop may still mark the file ready.
      changed(t, before, batch, {.keep = true, .byReload = true});
    }
  }
}

void TransferLedger::setPeerName(const std::string& peerID, const std::string& name) {
  Batch batch(*this);
  // Remembered also for entries made later.
  peerNames_[peerID] = name;
  for (auto& [id, slot] : slots_) {
    if (slot.entry.PeerID != peerID || slot.entry.PeerName == name) continue;
    slot.entry.PeerName = name;
    for (records::TransferEntry& file : slot.entry.Files) file.PeerName = name;
    // The state is passed as its own `before`, so the update is paced by the event interval. A
    // name says nothing about the transfer and must not hold off a reload.
    changed(Target{&slot, std::nullopt}, slot.state, batch, {.keep = true, .byReload = true});
  }
}

// ---- this client's receives ----

void TransferLedger::accepted(const std::string& id) {
  Batch batch(*this);
  const Target t = locate(id);
  if (!t.slot || t.slot->entry.Direction != "receive") return;
  entryOf(t).Accepted = true;
  if (!t.file) {
    // Accepting a folder accepts every file in it.
    for (records::TransferEntry& file : t.slot->entry.Files) file.Accepted = true;
  }
  // Acceptance moves no state, so only `urgent` gets it to the page at once.
  changed(t, t.slot->state, batch, {.urgent = true, .keep = true});
}

void TransferLedger::declined(const std::string& id) {
  Batch batch(*this);
  const Target t = locate(id);
  if (!t.slot || t.slot->entry.Direction != "receive") return;
  const State before = t.slot->state;
  // Files already fetched stay done; only those still open become declined.
  if (setEach(t, kOpen, State::Declined)) {
    t.slot->lastPeerReport.reset();
    changed(t, before, batch, {.urgent = true, .keep = true});
  }
}

void TransferLedger::downloadStarted(const std::string& id, const std::string& destination) {
  Batch batch(*this);
  const Target t = locate(id);
  if (!t.slot || t.slot->entry.Direction != "receive") return;
  const State before = t.slot->state;
  records::TransferEntry& entry = entryOf(t);
  entry.Path = destination;
  entry.Accepted = true;
  // A download that failed earlier may start again, and its old reason must not linger.
  entry.Error.clear();
  entry.CancelledBy.clear();
  setState(t, State::Downloading);
  // When a folder is already downloading, the start of its next file leaves the folder's state
  // alone, so the update has to be marked urgent.
  changed(t, before, batch, {.urgent = true, .keep = true});
}

void TransferLedger::folderDownloadStarted(const std::string& folderID, const std::string& rootDir,
                                           const std::string& folderName) {
  Batch batch(*this);
  auto it = slots_.find(folderID);
  if (it == slots_.end() || it->second.entry.Kind != "folder") return;
  Slot& slot = it->second;
  // The two parts are stored as given because resumePlan hands them back, and the joined path
  // could not be split reliably.
  slot.downloadRoot = rootDir;
  slot.downloadName = folderName;
  // Avoids a doubled slash: "/a/" and "b" give "/a/b", as do "/a" and "b". The empty check comes
  // first because back() needs at least one character.
  const bool slash = !rootDir.empty() && rootDir.back() == '/';
  slot.entry.Path = rootDir + (slash ? "" : "/") + folderName;
  slot.entry.Accepted = true;
  changed(Target{&slot, std::nullopt}, slot.state, batch, {.urgent = true, .keep = true});
}

void TransferLedger::downloadFinished(const std::string& id) {
  Batch batch(*this);
  const Target t = locate(id);
  if (!t.slot || t.slot->entry.Direction != "receive") return;
  const State before = t.slot->state;
  records::TransferEntry& entry = entryOf(t);
  setDone(t, std::max(entry.Done, entry.Size));
  entry.Error.clear();
  setState(t, State::Done);
  changed(t, before, batch, {.keep = true});
}

void TransferLedger::downloadPaused(const std::string& id) {
  Batch batch(*this);
  const Target t = locate(id);
  if (!t.slot || t.slot->entry.Direction != "receive") return;
  const State before = t.slot->state;
  // Only files being fetched are paused; ready ones stay ready. One paused file is enough for
  // resumePlan to continue the folder with both kinds.
  if (setEach(t, {State::Downloading}, State::Paused)) changed(t, before, batch, {.keep = true});
}

// ---- either direction ----

void TransferLedger::progress(const std::string& id, std::int64_t done) {
  Batch batch(*this);
  const Target t = locate(id);
  if (!t.slot) return;
  const State state = stateOf(t);
  // Reports that arrive after a pause, a cancel or the end are dropped, so the bytes shown stay as
  // they were at that moment.
  if (state != State::Uploading && state != State::Downloading) return;
  setDone(t, done);
  // Recorded apart from keptChanged_, so that bytes alone do not cause a save.
  if (t.slot->entry.Direction == "receive") progressUnsaved_ = true;
  // The bytes still take a change number, so a reload requested before them leaves this transfer
  // alone.
  changed(t, t.slot->state, batch, {});
}

void TransferLedger::failed(const std::string& id, const std::string& error) {
  Batch batch(*this);
  const Target t = locate(id);
  if (!t.slot) return;
  const State before = t.slot->state;
  const auto withError = [&](records::TransferEntry& e) { e.Error = error; };
  // Sent is left out: once the relay has stored a send, a local error no longer fails it. Ended
  // entries keep their first outcome and reason.
  if (setEach(t,
              {State::Uploading, State::PeerUploading, State::Ready, State::Downloading,
               State::Paused, State::Interrupted},
              State::Failed, withError)) {
    changed(t, before, batch, {.urgent = true, .keep = true});
  }
}

void TransferLedger::cancelledByMe(const std::string& id) {
  Batch batch(*this);
  const Target t = locate(id);
  if (!t.slot) return;
  const State before = t.slot->state;
  const auto byMe = [](records::TransferEntry& e) { e.CancelledBy = "me"; };
  if (setEach(t, kOpen, State::Cancelled, byMe)) {
    // Cancelling one file must not end the stall watch while others of its folder are still being
    // sent.
    if (!t.file || t.slot->counts[static_cast<std::size_t>(State::PeerUploading)] == 0) {
      t.slot->lastPeerReport.reset();
    }
    changed(t, before, batch, {.urgent = true, .keep = true});
  }
}

// ---- list reloads ----

std::uint64_t TransferLedger::beginReload() const {
  std::lock_guard lock(mutex_);
  // The counter is read, not raised. A change numbered the same as the ticket came before the
  // request, so the checks skip only larger numbers.
  return seq_;
}

void TransferLedger::applyIncoming(std::uint64_t ticket,
                                   const std::vector<records::Transfer>& list) {
  Batch batch(*this);
  std::set<std::string> listed;
  for (const records::Transfer& transfer : list) {
    listed.insert(transfer.ID);
    const Target t = locate(transfer.ID);
    if (!t.slot) {
      Slot& slot = addReceive(transfer.SenderID, transfer.ID, transfer.Filename, transfer.FileSize,
                              State::Ready);
      // Set before the feed, so the entry's first update already carries it.
      slot.entry.Accepted = transfer.Status == "in_progress";
      feed(slot, true, batch.events);
      keptChanged_ = true;
      batch.wake = true;
      continue;
    }
    if (t.slot->entry.Direction != "receive" || changeSeqOf(t) > ticket) continue;
    const State before = t.slot->state;
    records::TransferEntry& entry = entryOf(t);
    bool any = false;
    // The service lists it, so the relay has it even if the ready message never came. The bytes
    // return to zero because they now count this client's download.
    if (oneOf(stateOf(t), {State::PeerUploading, State::Interrupted})) {
      setDone(t, 0);
      setState(t, State::Ready);
      any = true;
    }
    // A reload can only add the acceptance; an older status never withdraws it.
    if (transfer.Status == "in_progress" && !entry.Accepted) {
      entry.Accepted = true;
      any = true;
    }
    // Fills in a size not known yet and does not replace a known one.
    if (!t.file && entry.Size == 0 && transfer.FileSize > 0) {
      entry.Size = transfer.FileSize;
      any = true;
    }
    if (any) changed(t, before, batch, {.keep = true, .byReload = true});
  }
  // A single file waiting for a decision that the service no longer lists is gone there
  // (fetched elsewhere, or called off while this client was away).
  std::vector<std::string> gone;
  // Folders and started downloads are left out. An entry changed after the ticket stays too, as
  // the reply may be older than the change.
  for (const auto& [id, slot] : slots_) {
    if (slot.entry.Direction == "receive" && slot.files.empty() && slot.state == State::Ready &&
        slot.changeSeq <= ticket && !listed.contains(id)) {
      // Collected first and removed afterwards, because erasing from the map inside this loop
      // would invalidate its iterator.
      gone.push_back(id);
    }
  }
  for (const std::string& id : gone) removeSlot(id, batch.events);
  if (!gone.empty()) batch.wake = true;
}

void TransferLedger::applyHistory(std::uint64_t ticket,
                                  const std::vector<records::Transfer>& list) {
  Batch batch(*this);
  for (const records::Transfer& transfer : list) {
    const Target t = locate(transfer.ID);
    if (!t.slot || changeSeqOf(t) > ticket) continue;
    // A transfer this client is moving right now is better known here than there.
    const std::initializer_list<State> waiting = {State::Sent, State::PeerUploading, State::Ready,
                                                  State::Paused, State::Interrupted};
    const State before = t.slot->state;
    bool moved = false;
    if (transfer.Status == "completed") {
      // Only sends end this way; a receive becomes done through downloadFinished, when this client
      // has the file.
      if (t.slot->entry.Direction == "send") moved = setEach(t, {State::Sent}, State::Done);
    } else if (transfer.Status == "declined") {
      moved = setEach(t, waiting, State::Declined);
    } else if (transfer.Status == "cancelled") {
      moved = setEach(t, waiting, State::Cancelled);
    } else if (transfer.Status == "failed") {
      moved = setEach(t, waiting, State::Failed);
    }
    // Marked as a reload's change, so a later reply with the same ticket can still be applied.
    if (moved) changed(t, before, batch, {.keep = true, .byReload = true});
  }
}

// ---- the page's operations ----

Status TransferLedger::dismiss(const std::string& id) {
  Batch batch(*this);
  // Only top-level entries are looked up, so the ID of a folder's file counts as unknown: the call
  // succeeds and removes nothing.
  auto it = slots_.find(id);
  if (it == slots_.end()) return {};
  const State state = it->second.state;
  if (!isFinished(state) && state != State::Sent) {
    return Error("transfer is still running: " + id);
  }
  removeSlot(id, batch.events);
  batch.wake = true;
  return {};
}

Result<TransferLedger::ResumePlan> TransferLedger::resumePlan(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const Error nothing("nothing to resume: " + id);
  auto it = slots_.find(id);
  if (it == slots_.end()) {
    // A folder's file stands for its folder, as for a pause.
    auto file = fileIndex_.find(id);
    if (file == fileIndex_.end()) return nothing;
    it = slots_.find(file->second.first);
    if (it == slots_.end()) return nothing;
  }
  const Slot& slot = it->second;
  if (slot.entry.Direction != "receive") return nothing;
  ResumePlan plan;
  plan.id = slot.entry.ID;
  if (slot.files.empty()) {
    // An entry can fail before any download began; without a path there is no destination to
    // continue into.
    if (!oneOf(slot.state, {State::Paused, State::Failed}) || slot.entry.Path.empty()) {
      return nothing;
    }
    plan.destination = slot.entry.Path;
    return plan;
  }
  const bool paused = slot.counts[static_cast<std::size_t>(State::Paused)] > 0;
  // The root is empty when no folder download was recorded, and the plan would have nowhere to put
  // the files.
  if ((!paused && slot.state != State::Failed) || slot.downloadRoot.empty()) return nothing;
  plan.folder = true;
  plan.rootDir = slot.downloadRoot;
  plan.folderName = slot.downloadName;
  for (std::size_t i = 0; i < slot.files.size(); ++i) {
    // Failed and ready files are included with the paused ones: Done, Paused, Ready, Failed gives
    // a plan of three files.
    if (oneOf(slot.files[i].state, {State::Done, State::Cancelled, State::Declined})) continue;
    const records::TransferEntry& file = slot.entry.Files[i];
    plan.files.push_back({file.ID, file.Name, file.Size});
  }
  if (plan.files.empty()) return nothing;
  return plan;
}

}  // namespace tamrok
