// What the peer's realtime messages tell the ledger: the sender's progress, a file stored for
// this user, a fetched or cancelled transfer, a folder announced. The page's own events for
// these messages are made elsewhere (realtime/dispatch.cpp) and do not change.
#include "app/transfers/partial_file.h"
#include "app/transfers/transfers.h"
#include "records/field_codec.h"

namespace tamrok {
namespace {

std::string text(const json::Value& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t number(const json::Value& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return 0;
  return it->is_number_float() ? static_cast<std::int64_t>(it->get<double>())
                               : it->get<std::int64_t>();
}

}  // namespace

void Transfers::peerMessage(const std::string& type, const std::string& from,
                            const std::optional<json::Value>& payload) {
  if (!payload || !payload->is_object()) return;
  const json::Value& p = *payload;
  if (type == "folder-transfer") {
    records::FolderManifest manifest;
    manifest.FolderId = text(p, "folderId");
    manifest.FolderName = text(p, "folderName");
    if (auto files = p.find("files"); files != p.end()) {
      if (!records::detail::decodeValue(*files, manifest.Files, "files")) return;
    }
    if (!manifest.FolderId.empty()) ledger_.peerAnnouncedFolder(from, manifest);
    return;
  }
  const std::string id = text(p, "transfer_id");
  if (id.empty()) return;
  if (type == "relay-upload-progress") {
    ledger_.peerProgress(from, id, text(p, "filename"), number(p, "size"), number(p, "bytes_read"));
  } else if (type == "relay-ready") {
    ledger_.peerStored(from, id, text(p, "filename"), number(p, "size"));
  } else if (type == "relay-complete") {
    ledger_.peerFetched(id);
  } else if (type == "relay-cancelled") {
    // The other side's cancel ends a download here too, and what it left goes.
    stopAndDiscard(id);
    dropKeptPartial(id);
    ledger_.peerCancelled(id);
  }
}

void Transfers::dropKeptPartial(const std::string& transferID) {
  const std::optional<records::TransferEntry> entry = ledger_.find(transferID);
  if (!entry || entry->Direction != "receive") return;
  const auto drop = [](const records::TransferEntry& e) {
    if (!e.Path.empty() && e.Kind == "file") removePartial(PartialPaths::forDownload(e.Path, e.ID));
  };
  drop(*entry);
  for (const records::TransferEntry& file : entry->Files) drop(file);
}

}  // namespace tamrok
