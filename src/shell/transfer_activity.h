#pragma once
// How much this client is moving right now, as the desktop is told of it (a suspend
// inhibitor, the launcher's progress, the question when the window is closed): the uploads and
// downloads running in the ledger's list and their bytes. Only this client's own transfers
// count; a peer still sending to it does not. A folder is one transfer.
//
// Pure: reads a list it is given, keeps nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "records/transfer_entry.h"

namespace tamrok::shell {

struct TransferActivity {
  int running = 0;
  std::int64_t done = 0;  // bytes moved by the running ones
  std::int64_t size = 0;  // their bytes in all

  // 0 to 1; 0 while nothing runs or nothing has a size yet.
  double fraction() const;
  bool operator==(const TransferActivity&) const = default;
};

TransferActivity activityOf(const std::vector<records::TransferEntry>& entries);

// What closing the window asks while `running` (> 0) transfers run.
std::string quitQuestion(int running);

}  // namespace tamrok::shell
