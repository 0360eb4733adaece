// libsecret's password calls over one schema. GError and the returned password are owned by
// small RAII holders so every path frees them; the password is wiped before it is freed.
#include "keyring/session_keyring.h"

#include <libsecret/secret.h>

#include <memory>
#include <nlohmann/json.hpp>

namespace tamrok::keyring {
namespace {

// Store, look-up and clear all pass this schema together with its one attribute, "api", so the
// three address the same item for a given service address. The entry with a null name ends the
// attribute list. Being static, the schema stays valid for as long as libsecret may hold the
// pointer.
const SecretSchema* sessionSchema() {
  static const SecretSchema schema = {"dev.tamrok.Session",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"api", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// g_error_free must not be given null; unique_ptr skips its deleter for a null pointer, so a call
// that succeeded needs no check of its own.
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct PasswordFree {
  void operator()(gchar* p) const { secret_password_free(p); }
};
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;

struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};

// A call can fail without setting a GError, hence the fallback text. With step "clear" and message
// "timed out" the result reads "password store: clear: timed out".
Error storeError(const char* step, const GError* error) {
  return Error(std::string("password store: ") + step + ": " +
               (error != nullptr ? error->message : "unknown failure"));
}

}  // namespace

bool sessionStoreAvailable() {
  GError* raw = nullptr;
  std::unique_ptr<SecretService, ObjectUnref> service(
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
  ErrorPtr error(raw);
  // Past this line raw is still null, which the second call needs: GLib expects the error slot to
  // be empty on entry.
  if (service == nullptr || error) return false;
  // A store the bus merely started, with no keyring to put the session in, would have to ask
  // the user to make one through a prompt: not a place the session can be kept.
  std::unique_ptr<SecretCollection, ObjectUnref> collection(secret_collection_for_alias_sync(
      service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
  error.reset(raw);
  // A null collection without an error means that no default keyring exists, so both have to be
  // tested.
  return collection != nullptr && !error;
}

Status storeSession(const std::string& apiBaseURL, const StoredSession& session) {
  const std::string secret = nlohmann::json{
      {"user_id", session.userID},
      {"access_token", session.accessToken},
      {"refresh_token",
       session.refreshToken}}.dump();
  GError* raw = nullptr;
  // The first null is the cancellable; the last one ends the attribute name and value pairs.
  // Storing again for the same address updates the existing item, so one address keeps one
  // session.
  const gboolean stored =
      secret_password_store_sync(sessionSchema(), SECRET_COLLECTION_DEFAULT, "Tamrok session",
                                 secret.c_str(), nullptr, &raw, "api", apiBaseURL.c_str(), nullptr);
  ErrorPtr error(raw);
  if (!stored || error) return storeError("store", error.get());
  return {};
}

Result<std::optional<StoredSession>> loadSession(const std::string& apiBaseURL) {
  GError* raw = nullptr;
  PasswordPtr secret(secret_password_lookup_sync(sessionSchema(), nullptr, &raw, "api",
                                                 apiBaseURL.c_str(), nullptr));
  ErrorPtr error(raw);
  // The error comes first because a null password alone only means that no item matched.
  if (error) return storeError("look-up", error.get());
  if (!secret) return std::optional<StoredSession>{};
  // With exceptions turned off, malformed text gives a discarded value, which the object test
  // below refuses along with arrays and plain numbers.
  nlohmann::json parsed = nlohmann::json::parse(secret.get(), nullptr, false);
  if (!parsed.is_object()) return std::optional<StoredSession>{};
  StoredSession session{parsed.value("user_id", ""), parsed.value("access_token", ""),
                        parsed.value("refresh_token", "")};
  // A missing key reads as an empty string. A session without a refresh token still loads, but one
  // lacking the user or the access token counts as not kept.
  if (session.userID.empty() || session.accessToken.empty()) return std::optional<StoredSession>{};
  return std::optional<StoredSession>(std::move(session));
}

Status eraseSession(const std::string& apiBaseURL) {
  GError* raw = nullptr;
  // The returned boolean is also false when nothing matched, so only the error decides whether
  // erasing failed.
  secret_password_clear_sync(sessionSchema(), nullptr, &raw, "api", apiBaseURL.c_str(), nullptr);
  ErrorPtr error(raw);
  if (error) return storeError("clear", error.get());
  return {};
}

}  // namespace tamrok::keyring
