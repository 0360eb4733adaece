// The transfer history, the incoming list and the decisions on single transfers. Each is one
// authenticated request; the client holds no list of its own. A cancel or decline also stops
// this process's own upload or download of that transfer; the uploads and downloads themselves
// are the transfer engine's (transfers/transfers.h).
#include <string>

#include "app/app.h"
#include "net/url_escape.h"

namespace tamrok {
namespace {

const Error kNotAuthenticated("not authenticated");

std::string transferPath(const std::string& transferID, const char* action) {
  return "/api/v1/transfers/" + net::escapePathSegment(transferID) + action;
}

}  // namespace

Result<std::optional<std::vector<records::Transfer>>> App::GetTransferHistory() {
  if (!isAuthenticated()) return kNotAuthenticated;
  return service_.get<std::optional<std::vector<records::Transfer>>>("/api/v1/transfers");
}

Result<std::optional<std::vector<records::Transfer>>> App::GetIncomingTransfers() {
  if (!isAuthenticated()) return kNotAuthenticated;
  return service_.get<std::optional<std::vector<records::Transfer>>>("/api/v1/transfers/incoming");
}

Status App::AcceptTransfer(const std::string& transferID) {
  if (!isAuthenticated()) return kNotAuthenticated;
  Status s = service_.post(transferPath(transferID, "/accept"));
  if (s) transfers_.ledger().accepted(transferID);
  return s;
}

Status App::DeclineTransfer(const std::string& transferID) {
  if (!isAuthenticated()) return kNotAuthenticated;
  Status s = service_.post(transferPath(transferID, "/decline"));
  // Declined is declined whatever the service said: a download under way stops and what it
  // left beside its destination goes.
  transfers_.stopAndDiscard(transferID);
  transfers_.dropKeptPartial(transferID);
  transfers_.ledger().declined(transferID);
  return s;
}

Status App::CancelTransfer(const std::string& transferID) {
  if (!isAuthenticated()) return kNotAuthenticated;
  // Marked first, so an upload that ends while the request is under way reads as cancelled,
  // and a folder send skips the file if its turn comes meanwhile.
  const bool waitingFolderFile = transfers_.markCancelled(transferID);
  // Cancelling goes to the relay, not to the transfers path. The request goes before the bytes
  // stop: a service that saw the upload break off first would no longer know the transfer.
  Status s = service_.del("/api/v1/relay/" + net::escapePathSegment(transferID));
  transfers_.stopAndDiscard(transferID);
  transfers_.dropKeptPartial(transferID);
  // A folder file whose upload has not begun is unknown to the service; skipping it here is
  // the whole of its cancel.
  // Whatever the service said, nothing of it runs here any more.
  transfers_.ledger().cancelledByMe(transferID);
  if (!s && waitingFolderFile && s.error().text.starts_with("API error 404")) return {};
  return s;
}

}  // namespace tamrok
