// The user's decisions about transfers; the transfers themselves are in send_file.cpp,
// send_folder.cpp and downloads.cpp.
#include "app/transfers/transfers.h"

#include "app/transfers/partial_file.h"

namespace tamrok {

Transfers::Transfers(ServiceClient& service, PeerChannel& peers, records::PageEventSink& page)
    : service_(service),
      peers_(peers),
      pageOut_(page),
      ledger_([this](std::string_view name, const json::Value& payload) {
        pageOut_.emitEvent(records::PageEvent{std::string(name), payload, std::nullopt});
      }) {}

void Transfers::ProgressTap::emitEvent(records::PageEvent event) {
  if (event.progress && event.name == "relay-progress" && event.payload &&
      event.payload->is_object()) {
    const json::Value& read = (*event.payload)["bytes_read"];
    if (read.is_number_integer())
      ledger_.progress(event.progress->transferID, read.get<std::int64_t>());
  }
  page_.emitEvent(std::move(event));
}

void Transfers::pause(const std::string& transferID) {
  // Nothing running under that ID is not an error: the download may have just ended. A
  // folder's ID pauses the download of its files (one run holds them all).
  std::vector<std::string> ids{transferID};
  if (std::optional<records::TransferEntry> entry = ledger_.find(transferID)) {
    for (const records::TransferEntry& file : entry->Files) ids.push_back(file.ID);
  }
  for (const std::string& id : ids) control_.stop(id, TransferControl::StopReason::Paused);
}

void Transfers::pauseAllDownloads() {
  control_.stopAll(TransferControl::Kind::Download, TransferControl::StopReason::Paused);
}

bool Transfers::markCancelled(const std::string& transferID) {
  control_.markCancelled(transferID);
  return control_.isQueued(transferID);
}

void Transfers::stopAndDiscard(const std::string& transferID) {
  control_.stop(transferID, TransferControl::StopReason::Cancelled);
  // The partial download files this process knows for the transfer.
  for (const std::string& data : control_.takePartials(transferID)) {
    removePartial(PartialPaths{data, data + "-validator"});
  }
}

}  // namespace tamrok
