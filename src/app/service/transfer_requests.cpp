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

// Both lists also bring the ledger up to date. The ticket is taken before the request, so
// what the list says is applied only to entries that did not change while it was on its way.
Result<std::optional<std::vector<records::Transfer>>> App::GetTransferHistory() {
  if (!isAuthenticated()) return kNotAuthenticated;
  const std::uint64_t ticket = transfers_.ledger().beginReload();
  auto list = service_.get<std::optional<std::vector<records::Transfer>>>("/api/v1/transfers");
  if (list && *list) transfers_.ledger().applyHistory(ticket, **list);
  return list;
}

Result<std::optional<std::vector<records::Transfer>>> App::GetIncomingTransfers() {
  if (!isAuthenticated()) return kNotAuthenticated;
  const std::uint64_t ticket = transfers_.ledger().beginReload();
  auto list =
      service_.get<std::optional<std::vector<records::Transfer>>>("/api/v1/transfers/incoming");
  if (list)
    transfers_.ledger().applyIncoming(ticket, list->value_or(std::vector<records::Transfer>{}));
  return list;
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
  // Declined is declined whatever the service said: a download under way stops, what it left
  // beside its destination goes, and a folder download skips it when its turn comes.
  transfers_.markCancelled(transferID);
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
  const bool runningHere = transfers_.isRunning(transferID);
  // Cancelling goes to the relay, not to the transfers path. The request goes before the bytes
  // stop: a service that saw the upload break off first would no longer know the transfer.
  Status s = service_.del("/api/v1/relay/" + net::escapePathSegment(transferID));
  transfers_.stopAndDiscard(transferID);
  transfers_.dropKeptPartial(transferID);
  // A folder file whose upload has not begun is unknown to the service; skipping it here is
  // the whole of its cancel. An upload running here may not have reached the service yet
  // either: if it is stored after all, the upload deletes it again itself.
  const bool unknownYet =
      !s && (waitingFolderFile || runningHere) && s.error().text.starts_with("API error 404");
  // A running transfer tells the ledger itself how it ended (an upload may turn out stored
  // and impossible to take back); for the others the service's answer decides.
  if (!runningHere && (s || unknownYet)) transfers_.ledger().cancelledByMe(transferID);
  if (unknownYet) return {};
  return s;
}

}  // namespace tamrok
