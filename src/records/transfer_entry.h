#pragma once
// One transfer as the ledger keeps it and the page shows it: a single file, or a folder with
// its files inside (each an entry of the same shape). Every key is written, always: texts that
// are unknown or do not apply are "", a file's "files" is an empty list. The words of
// "direction", "state", "cancelled_by" and "kind" are the ledger's (app/transfers/).
//
// Also the payload of "transfer-removed", which names only the entry that went.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "support/result.h"

namespace tamrok::records {

struct TransferEntry {
  static constexpr std::string_view kRecordName = "TransferEntry";

  std::string ID;                    // "id": the transfer ID, or a folder's folderId
  std::string Direction;             // "direction": "send" or "receive"
  std::string PeerID;                // "peer_id"
  std::string PeerName;              // "peer_name", "" when the service gave none
  std::string Name;                  // "name": file name, folder name, or a file's relative path
  std::int64_t Size = 0;             // "size" in bytes
  std::int64_t Done = 0;             // "done": bytes moved so far
  std::int64_t Speed = 0;            // "speed": bytes per second, measured
  std::string State;                 // "state"
  std::string CancelledBy;           // "cancelled_by": "me", "peer" or ""
  std::string Error;                 // "error": why it failed, or ""
  std::string Path;                  // "path": the local source or destination, or ""
  std::string Kind;                  // "kind": "file" or "folder"
  bool Accepted = false;             // "accepted": a receive the user accepted
  std::vector<TransferEntry> Files;  // "files": a folder's files; empty for a file

  bool operator==(const TransferEntry&) const = default;
};

struct TransferRemoved {
  static constexpr std::string_view kRecordName = "TransferRemoved";

  std::string ID;  // "id"

  bool operator==(const TransferRemoved&) const = default;
};

Status fromJson(const json::Value& v, TransferEntry& out, std::string_view path = {});
json::Value toJson(const TransferEntry& r);
Status fromJson(const json::Value& v, TransferRemoved& out, std::string_view path = {});
json::Value toJson(const TransferRemoved& r);

}  // namespace tamrok::records
