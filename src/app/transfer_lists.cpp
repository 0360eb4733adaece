// The transfer history, the incoming list and the decisions on single transfers. Each is one
// authenticated request; the client holds no list of its own. The uploads and downloads
// themselves live elsewhere (upload, folder send, download).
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
  return apiGet<std::optional<std::vector<records::Transfer>>>("/api/v1/transfers");
}

Result<std::optional<std::vector<records::Transfer>>> App::GetIncomingTransfers() {
  if (!isAuthenticated()) return kNotAuthenticated;
  return apiGet<std::optional<std::vector<records::Transfer>>>("/api/v1/transfers/incoming");
}

Status App::AcceptTransfer(const std::string& transferID) {
  if (!isAuthenticated()) return kNotAuthenticated;
  return apiPost(transferPath(transferID, "/accept"));
}

Status App::DeclineTransfer(const std::string& transferID) {
  if (!isAuthenticated()) return kNotAuthenticated;
  return apiPost(transferPath(transferID, "/decline"));
}

Status App::CancelTransfer(const std::string& transferID) {
  if (!isAuthenticated()) return kNotAuthenticated;
  // Cancelling goes to the relay, not to the transfers path.
  return apiDelete("/api/v1/relay/" + net::escapePathSegment(transferID));
}

}  // namespace tamrok
