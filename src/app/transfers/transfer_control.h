#pragma once
// What the user decided about the transfers this process is moving: which running upload or
// download must stop (and why), which transfer IDs were cancelled (so a folder send skips its
// later files), which folder files are still waiting for their turn, and which partial download
// files belong to which transfer (so a cancel or decline can remove them). It moves no byte and
// makes no request; the transfer code asks it and the stop flags reach the HTTP exchange.
// Safe from any thread.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tamrok {

class TransferControl {
 public:
  enum class StopReason { None, Paused, Cancelled };
  enum class Kind { Upload, Download };

  // One running upload or download: the flag its HTTP exchange watches and the reason it was
  // raised with.
  struct Run {
    std::atomic<bool> stop{false};
    std::atomic<StopReason> reason{StopReason::None};
    Kind kind = Kind::Upload;  // written before the run is listed, read-only afterwards
  };

  // Lists one run under each of `transferIDs` for as long as the lease lives (a folder
  // download is one run that stops when any of its files is stopped).
  class Lease {
   public:
    Lease(TransferControl& owner, std::vector<std::string> transferIDs, Kind kind = Kind::Upload);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    const std::atomic<bool>* flag() const { return &run_->stop; }
    StopReason reason() const { return run_->reason.load(); }

   private:
    TransferControl& owner_;
    std::vector<std::string> transferIDs_;
    std::shared_ptr<Run> run_;
  };

  // True while a run is listed under `transferID`.
  bool isRunning(const std::string& transferID) const;
  // Raises the stop flag of every run of `transferID`; true when one was running.
  bool stop(const std::string& transferID, StopReason reason);
  // Raises the stop flag of every run of that kind (the end of a session pauses downloads).
  void stopAll(Kind kind, StopReason reason);

  // Cancelled IDs stay cancelled for the life of the process (IDs are never reused).
  void markCancelled(const std::string& transferID);
  bool isCancelled(const std::string& transferID) const;

  // Folder files listed in a manifest whose upload has not finished yet.
  void queue(const std::vector<std::string>& transferIDs);
  void unqueue(const std::string& transferID);
  bool isQueued(const std::string& transferID) const;

  // Partial download files known to belong to a transfer.
  void notePartial(const std::string& transferID, const std::string& path);
  void forgetPartial(const std::string& transferID, const std::string& path);
  // Takes every partial path of `transferID` off the list and returns them.
  std::vector<std::string> takePartials(const std::string& transferID);

 private:
  mutable std::mutex mutex_;
  std::multimap<std::string, std::shared_ptr<Run>> runs_;  // guarded by mutex_
  std::set<std::string> cancelled_;                        // guarded by mutex_
  std::multiset<std::string> queued_;                      // guarded by mutex_
  std::map<std::string, std::set<std::string>> partials_;  // guarded by mutex_
};

}  // namespace tamrok
