// The user's decisions about transfers; the transfers themselves are in send_file.cpp,
// send_folder.cpp and downloads.cpp.
#include "app/transfers/transfers.h"

#include "app/transfers/partial_file.h"

namespace tamrok {

Transfers::Transfers(ServiceClient& service, PeerChannel& peers, records::PageEventSink& page)
    : service_(service), peers_(peers), page_(page) {}

void Transfers::pause(const std::string& transferID) {
  // Nothing running under that ID is not an error: the download may have just ended.
  control_.stop(transferID, TransferControl::StopReason::Paused);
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
