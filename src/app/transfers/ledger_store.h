#pragma once
// The receives of one user kept on disk between runs, one JSON file per user in the ledger
// folder ($XDG_DATA_HOME/tamrok/ledger): the folder is made 0700, the file 0600, and a save
// replaces the file atomically (a temporary file written and synced, renamed into place, then
// the folder synced), so a crash leaves the old file or the new one, never a mix.
//
// Not responsible for when to save (LedgerPump paces it) nor for what an entry means (the
// ledger); it keeps what it is handed, bounded, and reads it back. It never sees a session:
// nothing but the entries goes into the file.

#include <cstddef>
#include <string>
#include <vector>

#include "records/transfer_entry.h"
#include "support/result.h"

namespace tamrok {

// One kept entry: what the page sees, and for a folder download the two arguments it was
// started with, so it continues into the same place after a restart.
struct KeptEntry {
  records::TransferEntry entry;
  std::string downloadRoot;  // DownloadFolder's rootDir, "" before a folder's first download
  std::string downloadName;  // DownloadFolder's folderName

  bool operator==(const KeptEntry&) const = default;
};

class LedgerStore {
 public:
  // Finished entries (done, failed, cancelled, declined) kept at most; the rest are all kept.
  static constexpr std::size_t kFinishedLimit = 1000;

  explicit LedgerStore(std::string folder);

  // The user's file: the folder, the user ID escaped as one file name (letters, digits, '-'
  // and '_' stay, every other byte becomes %XX), ".json".
  std::string pathFor(const std::string& userID) const;

  // Writes `entries` (newest first) for the user, less the finished ones past kFinishedLimit.
  // Errors carry the file system's text.
  Status save(const std::string& userID, const std::vector<KeptEntry>& entries) const;
  // What the last save wrote, newest first; nothing when the file is missing or unreadable,
  // and entries that do not decode are skipped.
  std::vector<KeptEntry> load(const std::string& userID) const;

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

// The ledger folder beside the default storage folder ($XDG_DATA_HOME/tamrok/transfers gives
// $XDG_DATA_HOME/tamrok/ledger).
std::string ledgerFolderBeside(const std::string& storageDir);

// The user ID as one safe file name (see LedgerStore::pathFor), without the extension.
std::string escapeFileName(const std::string& text);

}  // namespace tamrok
