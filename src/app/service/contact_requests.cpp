// People search and the contact list. Each operation is one authenticated request; the client
// keeps no copy of the contacts.
#include <string>

#include "app/app.h"
#include "net/url_escape.h"

namespace tamrok {
namespace {

const Error kNotAuthenticated("not authenticated");

// The other user's ID as one path segment, so no ID can reach another endpoint.
std::string contactPath(const std::string& userID) {
  return "/api/v1/contacts/" + net::escapePathSegment(userID);
}

}  // namespace

Result<records::SearchResult> App::SearchUsers(const std::string& query, std::int64_t page,
                                               std::int64_t pageSize) {
  if (!isAuthenticated()) return kNotAuthenticated;
  // Page number and size go out as received: paging is the service's business.
  Result<records::SearchResult> found = service_.get<records::SearchResult>(
      "/api/v1/users?q=" + net::escapeQueryComponent(query) + "&page=" + std::to_string(page) +
      "&page_size=" + std::to_string(pageSize));
  // Names seen are names the ledger can show (the service has no lookup by ID).
  if (found && found->Users) {
    for (const records::User& user : *found->Users) {
      transfers_.ledger().setPeerName(user.ID, user.Username);
    }
  }
  return found;
}

Result<std::optional<std::vector<records::Contact>>> App::GetContacts() {
  if (!isAuthenticated()) return kNotAuthenticated;
  return notePeerNames(
      service_.get<std::optional<std::vector<records::Contact>>>("/api/v1/contacts"));
}

Result<std::optional<std::vector<records::Contact>>> App::GetPendingContacts() {
  if (!isAuthenticated()) return kNotAuthenticated;
  return notePeerNames(
      service_.get<std::optional<std::vector<records::Contact>>>("/api/v1/contacts/pending"));
}

Result<std::optional<std::vector<records::Contact>>> App::notePeerNames(
    Result<std::optional<std::vector<records::Contact>>> contacts) {
  if (contacts && *contacts) {
    for (const records::Contact& contact : **contacts) {
      transfers_.ledger().setPeerName(contact.UserID, contact.Username);
    }
  }
  return contacts;
}

Status App::SendContactRequest(const std::string& userID) {
  if (!isAuthenticated()) return kNotAuthenticated;
  return service_.post(contactPath(userID));
}

Status App::AcceptContactRequest(const std::string& userID) {
  if (!isAuthenticated()) return kNotAuthenticated;
  return service_.put(contactPath(userID) + "/accept");
}

Status App::RemoveContact(const std::string& userID) {
  if (!isAuthenticated()) return kNotAuthenticated;
  return service_.del(contactPath(userID));
}

}  // namespace tamrok
