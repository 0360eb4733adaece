// The user's decisions about transfers; the transfers themselves are in send_file.cpp,
// send_folder.cpp and downloads.cpp.
#include "app/transfers/transfers.h"

#include "app/transfers/partial_file.h"
#include "net/url_escape.h"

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
  // folder's ID, or any of its files' IDs, pauses the folder's download: its running call is
  // listed under the folder's ID too.
  control_.stop(transferID, TransferControl::StopReason::Paused);
  if (std::optional<std::string> folder = ledger_.folderOf(transferID)) {
    control_.stop(*folder, TransferControl::StopReason::Paused);
  }
}

void Transfers::pauseAllDownloads() {
  control_.stopAll(TransferControl::Kind::Download, TransferControl::StopReason::Paused);
}

Status Transfers::withdrawStored(const std::string& transferID, std::optional<int> status) {
  // Refused: nothing was stored.
  if (status && !ServiceClient::isSuccess(*status)) return {};
  Status deleted = service_.del("/api/v1/relay/" + net::escapePathSegment(transferID));
  // Gone already: the first DELETE came after the upload was stored.
  if (!deleted && deleted.error().text.starts_with("API error 404")) return {};
  // Stopped before the answer: the body may have arrived whole and been stored, so it is asked
  // for again; when that fails too, nothing says the service kept it.
  if (!status) return {};
  return deleted;
}

bool Transfers::markCancelled(const std::string& transferID) {
  control_.markCancelled(transferID);
  return control_.isQueued(transferID);
}

bool Transfers::isRunning(const std::string& transferID) const {
  return control_.isRunning(transferID);
}

void Transfers::stopAndDiscard(const std::string& transferID) {
  control_.stop(transferID, TransferControl::StopReason::Cancelled);
  // The partial download files this process knows for the transfer.
  for (const std::string& data : control_.takePartials(transferID)) {
    removePartial(PartialPaths{data, data + "-validator"});
  }
}

}  // namespace tamrok
