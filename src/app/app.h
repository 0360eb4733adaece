#pragma once
// The one application object: settings, service addresses, the HTTP client, the session and
// (later) the realtime client. Every page-callable operation is a public method named as the
// page calls it; the binding table (bindings.h) maps names to them. App holds no window code:
// it reaches the page only through shell::ShellContext.
//
// Threads: the shell runs startup() on one thread and each bound operation on a thread of its
// own. Addresses and the HTTP client are written once by startup() and only read afterwards;
// operations that need them wait until startup() has finished. The session is read and
// written under sessionMutex_, so a request sees either the old or the new token, never a mix.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/app_config.h"
#include "app/service/endpoints.h"
#include "app/transfers/transfer_control.h"
#include "json/value.h"
#include "net/http_client.h"
#include "realtime/event_sink.h"
#include "realtime/message.h"
#include "records/contact.h"
#include "records/folder_manifest.h"
#include "records/notification.h"
#include "records/results.h"
#include "records/transfer.h"
#include "records/user.h"
#include "shell/shell.h"
#include "support/folder_walk.h"
#include "support/result.h"

namespace tamrok {

namespace realtime {
class WSClient;
}

// Where the process keeps its files. fromHome is the Windows profile layout; app_paths.h
// picks the layout of the build (XDG base directories on Linux).
struct AppPaths {
  std::string configDir;   // Windows: home/AppData/Roaming/Tamrok
  std::string storageDir;  // Windows: home/AppData/Local/Tamrok/transfers

  static AppPaths fromHome(const std::string& home);
};

// The signed-in state. Empty userID means signed out.
struct Session {
  std::string userID;
  std::string accessToken;
  std::string refreshToken;
};

class App {
 public:
  // Creates the default storage folder and loads the settings. Does no network work.
  explicit App(AppPaths paths);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Start-up hook: resolves the endpoints from the environment (and tamrok.env in the working
  // folder), creates the HTTP client and logs "desktop app started".
  void startup(shell::ShellContext& ctx,
               const EndpointSources& sources = EndpointSources::fromProcess());
  // Shutdown hook, the first steps of the end of the process (process_start.h): from now on
  // connectWS makes no client (a sign-in that completes later stays offline), and the current
  // client is stopped and its threads joined. Any thread but the client's own; idempotent.
  void shutdown();

  // ---- realtime channel (app/realtime.cpp) ----
  // Sign-in starts the realtime side after storing the session; sign-out stops it before
  // clearing the session.
  void startHeartbeat();
  void stopHeartbeat();
  // Does nothing once shutdown() has begun.
  void connectWS();
  // Stops the realtime client if one exists without waiting for its threads.
  void disconnectWS();
  // For upload progress and folder announcements. Without a realtime client wsSend drops the
  // message and wsIsConnected is false.
  bool hasWSClient() const;
  bool wsIsConnected() const;
  void wsSend(const realtime::Message& message);
  // Internal test seam: the unit of the reconnection back-off (1 s in the product) for the
  // clients made from now on. Nothing in the product calls it.
  void setWSBackoffUnitForTesting(std::chrono::milliseconds unit);

  // ---- settings, folders and dialogs ----
  AppConfig GetConfig() const;
  Status UpdateConfig(const std::string& text);
  Result<std::string> PickDirectory();
  Result<std::string> PickSaveLocation(const std::string& suggestedName);
  Result<std::string> PickFile();
  Result<std::optional<std::vector<std::string>>> PickMultipleFiles();
  Result<bool> IsDir(const std::string& path);
  // Shows the file or folder selected in the desktop's file manager (never opens it). Only an
  // absolute path of something that exists.
  Status ShowInFolder(const std::string& path);

  // ---- session (app/session.cpp) ----
  Result<records::RegisterResult> Register(const std::string& username, const std::string& email,
                                           const std::string& password);
  Result<records::LoginResult> Login(const std::string& email, const std::string& password);
  // Never fails: the local session is cleared even when the service cannot be reached.
  Status Logout();
  Result<records::GoogleLoginState> StartGoogleLogin();
  Result<records::LoginResult> PollGoogleLogin(const std::string& state);
  Result<records::User> GetCurrentUser();
  Result<records::User> UpdateProfile(const std::string& username);
  std::string Greet(const std::string& name) const;

  // ---- people search and contacts (app/contacts.cpp) ----
  Result<records::SearchResult> SearchUsers(const std::string& query, std::int64_t page,
                                            std::int64_t pageSize);
  // A list the service answers with null stays absent (the page receives null).
  Result<std::optional<std::vector<records::Contact>>> GetContacts();
  Result<std::optional<std::vector<records::Contact>>> GetPendingContacts();
  Status SendContactRequest(const std::string& userID);
  Status AcceptContactRequest(const std::string& userID);
  Status RemoveContact(const std::string& userID);

  // ---- notifications and push subscription (app/notifications.cpp) ----
  Result<records::NotificationResult> GetNotifications(std::int64_t page, std::int64_t pageSize);
  Status MarkNotificationRead(const std::string& notificationID);
  Status MarkAllNotificationsRead();
  Status SubscribePush(const std::string& endpoint, const std::string& p256dh,
                       const std::string& auth);
  Status UnsubscribePush();
  // Never fails visibly: "" when no key could be obtained.
  std::string GetVapidPublicKey();

  // ---- transfer lists and decisions (app/transfer_lists.cpp) ----
  Result<std::optional<std::vector<records::Transfer>>> GetTransferHistory();
  Result<std::optional<std::vector<records::Transfer>>> GetIncomingTransfers();
  Status AcceptTransfer(const std::string& transferID);
  Status DeclineTransfer(const std::string& transferID);
  Status CancelTransfer(const std::string& transferID);

  // ---- service requests (internal) ----
  // Sends method + apiBaseURL + path. The final response's head is returned whatever its
  // status; its body goes to `sink` (nullptr: discarded).
  Result<net::ResponseHead> apiRequest(const std::string& method, const std::string& path,
                                       net::RequestBody body, const std::string& contentType,
                                       net::BodySink* sink);
  // JSON request helpers. `result`, when given, receives the decoded first JSON value of a
  // success body; a status outside 200..299 fails with "API error %d: %s".
  Result<std::optional<json::Value>> apiCall(const std::string& method, const std::string& path,
                                             const std::optional<json::Value>& body,
                                             bool wantResult);
  template <class T>
  Result<T> apiGet(const std::string& path);
  Status apiPost(const std::string& path, const std::optional<json::Value>& body = std::nullopt);
  template <class T>
  Result<T> apiPost(const std::string& path, const std::optional<json::Value>& body);
  Status apiPut(const std::string& path, const std::optional<json::Value>& body = std::nullopt);
  template <class T>
  Result<T> apiPut(const std::string& path, const std::optional<json::Value>& body);
  Status apiDelete(const std::string& path);

  // ---- relay transfers (app/upload.cpp, app/folder_send.cpp, app/download.cpp) ----
  // Streams one file to the recipient through the relay; returns the stored transfer.
  Result<records::Transfer> SendFile(const std::string& recipientID, const std::string& filePath);
  // Sends every file under `folderPath`, one transfer each, announced by a folder manifest.
  Status SendFolder(const std::string& folderPath, const std::string& recipientID);
  // Fetches one transfer to `savePath`; the file appears there only once it is complete.
  Status DownloadFile(const std::string& transferID, const std::string& savePath);
  // Fetches a received folder's files under rootDir/folderName, stopping at the first failure.
  Status DownloadFolder(const std::string& rootDir, const std::string& folderName,
                        const std::vector<records::FolderFileManifest>& files);
  // Stops a running DownloadFile/DownloadFolder of that transfer at once; the call ends with
  // "download paused" and its partial file stays, so DownloadFile to the same path resumes.
  Status PauseDownload(const std::string& transferID);
  // The one-file download both of the above use; does not test the sign-in. It continues a
  // partial file left by an earlier call for the same transfer and destination.
  Status downloadFileTo(const std::string& transferID, const std::string& destPath);

  // ---- session state ----
  bool isAuthenticated() const;
  Session session() const;
  void setSession(Session s);

  // ---- read-only views for tests and shells ----
  const std::string& apiBaseURL() const { return apiBaseURL_; }
  const std::string& wsURL() const { return wsURL_; }
  const AppPaths& paths() const { return paths_; }

 private:
  void waitUntilStarted() const;
  shell::ShellContext& shellContext() const;
  Status saveConfig(const AppConfig& config) const;
  Result<shell::DialogChoice> showDialog(shell::DialogKind kind, std::string title,
                                         std::string suggestedName = {});
  // The relay upload request (app/upload.cpp): POST of a streamed multipart body to the
  // recipient, with "X-Transfer-Id" and the bearer token when there is one.
  Result<net::ResponseHead> sendRelayUpload(const std::string& recipientID,
                                            const std::string& transferID,
                                            const std::string& contentType, net::BodyStream& body,
                                            net::BodySink* sink, const std::atomic<bool>* stop);
  // The relay download request (app/download.cpp): GET with the extra headers (a range), the
  // bearer token when there is one, ended early when `stop` becomes true.
  Result<net::ResponseHead> sendRelayDownload(const std::string& transferID,
                                              const net::Headers& extra, net::BodySink* sink,
                                              const std::atomic<bool>* stop);
  // One file of a folder send: its upload and its "folder-file-*" event (app/folder_send.cpp).
  void sendFolderFile(const WalkEntry& entry, const std::string& transferID,
                      const std::string& recipientID);
  Status downloadWith(const std::string& transferID, const std::string& destPath,
                      const TransferControl::Lease& run);
  // Removes the partial download files this process knows for the transfer.
  void dropPartials(const std::string& transferID);

  AppPaths paths_;

  // Written once by startup(); readers wait on startedCv_ first.
  mutable std::mutex startMutex_;
  mutable std::condition_variable startedCv_;
  bool started_ = false;
  shell::ShellContext* ctx_ = nullptr;
  std::string apiBaseURL_;
  std::string wsURL_;
  std::unique_ptr<net::HttpClient> httpClient_;

  mutable std::mutex sessionMutex_;
  Session session_;

  mutable std::mutex configMutex_;
  std::shared_ptr<const AppConfig> configData_;

  // Running uploads and downloads, cancels and partial files (app/transfer_control.h).
  TransferControl transferControl_;

  // ---- realtime channel (app/realtime.cpp) ----
  // Declared last so that the client (and its threads, which reach the page through
  // wsEvents_) goes first when App is destroyed.
  class PageEvents;
  std::string startedWSURL() const;
  // Runs on the connection's thread for every incoming frame, in arrival order.
  void handleMessage(std::string_view bytes);
  mutable std::mutex wsMutex_;  // guards the members below, not the client
  bool wsClosed_ = false;       // set by shutdown(): connectWS makes no client any more
  std::unique_ptr<realtime::EventSink> wsEvents_;  // made with the first client, then fixed
  std::chrono::milliseconds wsBackoffUnit_ = std::chrono::seconds(1);
  std::shared_ptr<realtime::WSClient> wsClient_;  // current or last sign-in's client
};

}  // namespace tamrok

#include "app/service/service_client_templates.h"
