#pragma once
// The one application object: settings, service addresses, the session, the realtime client of
// a sign-in, and the parts it owns: the service client (service/service_client.h) and the
// transfer engine (transfers/transfers.h). Every page-callable operation is a public method
// named as the page calls it; the binding table (bindings/bindings.h) maps names to them. App
// holds no window code: it reaches the page only through shell::ShellContext.
//
// Threads: the shell runs startup() on one thread and each bound operation on a thread of its
// own. Addresses and the service client are set once by startup() and only read afterwards;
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

#include "app/service/endpoints.h"
#include "app/service/service_client.h"
#include "app/session/session_store.h"
#include "app/settings/app_config.h"
#include "app/staged_paths.h"
#include "app/transfers/ledger_pump.h"
#include "app/transfers/ledger_store.h"
#include "app/transfers/peer_channel.h"
#include "app/transfers/transfers.h"
#include "json/value.h"
#include "net/http_client.h"
#include "realtime/event_sink.h"
#include "realtime/message.h"
#include "records/contact.h"
#include "records/folder_manifest.h"
#include "records/notification.h"
#include "records/page_event.h"
#include "records/results.h"
#include "records/transfer.h"
#include "records/transfer_entry.h"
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
  // connectWS makes no client (a sign-in that completes later stays offline), the current
  // client is stopped and its threads joined, running downloads are paused (their partial
  // files kept) and the ledger is written. Any thread but the client's own; idempotent.
  void shutdown();

  // ---- realtime channel (session/peer_link.cpp) ----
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
  // "system", "light" or "dark": kept in the settings file and handed to the window at once.
  Status SetTheme(const std::string& theme);
  Result<std::string> PickDirectory();
  Result<std::string> PickSaveLocation(const std::string& suggestedName);
  Result<std::string> PickFile();
  Result<std::optional<std::vector<std::string>>> PickMultipleFiles();
  Result<bool> IsDir(const std::string& path);
  // Shows the file or folder selected in the desktop's file manager (never opens it). Only an
  // absolute path of something that exists.
  Status ShowInFolder(const std::string& path);
  // Files and folders handed over from outside to be sent (the command line, a later start):
  // what waits, once; the shells stage them (staged_paths.h).
  PathHandover TakeStagedPaths() { return staged_.take(); }
  StagedPaths& stagedPaths() { return staged_; }

  // ---- session (session/sign_in.cpp) ----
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

  // ---- the session kept between starts (session/kept_session.cpp) ----
  // After a sign-in of any kind: keeps the current session for the current service address in
  // the password store, or (false) forgets what is kept there.
  Status KeepSession(bool keep);
  bool SessionStoreAvailable();
  // The kept session for this service address, signed in again and confirmed with the service;
  // null when none is kept or the service refuses it (it is forgotten then). Unconfirmed (the
  // service out of reach) it is used as it is.
  Result<std::optional<records::LoginResult>> RestoreSession();
  // Test seam: the store kept sessions go to instead of the desktop's password store. Before
  // any operation runs.
  void setSessionStoreForTesting(std::unique_ptr<SessionStore> store);

  // ---- people search and contacts (service/contact_requests.cpp) ----
  Result<records::SearchResult> SearchUsers(const std::string& query, std::int64_t page,
                                            std::int64_t pageSize);
  // A list the service answers with null stays absent (the page receives null).
  Result<std::optional<std::vector<records::Contact>>> GetContacts();
  Result<std::optional<std::vector<records::Contact>>> GetPendingContacts();
  Status SendContactRequest(const std::string& userID);
  Status AcceptContactRequest(const std::string& userID);
  Status RemoveContact(const std::string& userID);

  // ---- notifications and push subscription (service/notification_requests.cpp) ----
  Result<records::NotificationResult> GetNotifications(std::int64_t page, std::int64_t pageSize);
  Status MarkNotificationRead(const std::string& notificationID);
  Status MarkAllNotificationsRead();
  Status SubscribePush(const std::string& endpoint, const std::string& p256dh,
                       const std::string& auth);
  Status UnsubscribePush();
  // Never fails visibly: "" when no key could be obtained.
  std::string GetVapidPublicKey();

  // ---- transfer lists and decisions (service/transfer_requests.cpp) ----
  Result<std::optional<std::vector<records::Transfer>>> GetTransferHistory();
  Result<std::optional<std::vector<records::Transfer>>> GetIncomingTransfers();
  Status AcceptTransfer(const std::string& transferID);
  Status DeclineTransfer(const std::string& transferID);
  Status CancelTransfer(const std::string& transferID);

  // ---- relay transfers (app/transfers/) ----
  // Each checks the sign-in, then runs in the transfer engine (transfers.h).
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

  // ---- the ledger of the user's transfers (app/transfers/transfer_ledger.h) ----
  // Every entry of the signed-in user, newest first.
  Result<std::vector<records::TransferEntry>> ListTransfers();
  // Removes a finished, failed, cancelled or declined entry; a running one fails with
  // "transfer is still running: ID".
  Status DismissTransfer(const std::string& transferID);
  // Continues a paused download (or a failed one whose partial file is kept) into its
  // remembered destination; a folder's ID, or one of its files', continues the folder.
  // "nothing to resume: ID" when there is nothing to continue.
  Status ResumeDownload(const std::string& transferID);

  // ---- the parts operations are made of, for tests and tools ----
  // Every service request goes through this client (service/service_client.h).
  ServiceClient& service() { return service_; }
  Transfers& transfers() { return transfers_; }
  // The session's realtime channel as the transfers see it.
  PeerChannel& peerChannel() { return peers_; }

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
  // The service refused `token` (service_client.h): when it is the current session's, the
  // session ends here, once: signed out, realtime stopped, downloads paused, the kept session
  // forgotten and the page told ("session-ended"), unless a restore is asking.
  void sessionRefused(const std::string& token);
  void forgetKeptSession();
  Result<shell::DialogChoice> showDialog(shell::DialogKind kind, std::string title,
                                         std::string suggestedName = {});

  AppPaths paths_;

  // Written once by startup(); readers wait on startedCv_ first.
  mutable std::mutex startMutex_;
  mutable std::condition_variable startedCv_;
  bool started_ = false;
  shell::ShellContext* ctx_ = nullptr;
  std::string apiBaseURL_;
  std::string wsURL_;

  mutable std::mutex sessionMutex_;
  Session session_;
  std::string restoringToken_;  // guarded by sessionMutex_: the token RestoreSession is confirming

  // Set by the constructor (or the test seam before any operation); the store serialises.
  std::unique_ptr<SessionStore> sessionStore_;

  mutable std::mutex configMutex_;
  std::shared_ptr<const AppConfig> configData_;

  StagedPaths staged_;

  // Tells the ledger the names in a contact list (service/contact_requests.cpp) and passes the
  // list on.
  Result<std::optional<std::vector<records::Contact>>> notePeerNames(
      Result<std::optional<std::vector<records::Contact>>> contacts);

  // Hands events to the shell once startup() has given one (waiting until then).
  // The realtime link's drop also tells the ledger (running peer uploads are interrupted).
  class PageEvents final : public records::PageEventSink {
   public:
    explicit PageEvents(App& app) : app_(app) {}
    void emitEvent(records::PageEvent event) override;

   private:
    App& app_;
  };
  // The realtime channel (session/peer_link.cpp) and the signed-in user, as the transfers see
  // them.
  class Peers final : public PeerChannel {
   public:
    explicit Peers(App& app) : app_(app) {}
    bool hasClient() const override { return app_.hasWSClient(); }
    bool isConnected() const override { return app_.wsIsConnected(); }
    void send(const realtime::Message& message) override { app_.wsSend(message); }
    std::string userID() const override { return app_.session().userID; }

   private:
    App& app_;
  };

  PageEvents pageEvents_{*this};
  Peers peers_{*this};
  ServiceClient service_{[this] { return session().accessToken; }};
  // Uploads, downloads, pause and cancel (app/transfers/transfers.h).
  Transfers transfers_{service_, peers_, pageEvents_};
  // The user's kept receives, read at sign-in and written by the pump's thread (at most once a
  // second after a change, at sign-out and at the end); the pump is joined before the
  // transfers go.
  LedgerStore ledgerStore_{ledgerFolderBeside(paths_.storageDir)};
  LedgerPump ledgerPump_{transfers_.ledger(), &ledgerStore_};

  // ---- realtime channel (session/peer_link.cpp) ----
  // Declared last so that the client (and its threads, which reach the page through
  // pageEvents_) goes first when App is destroyed.
  std::string startedWSURL() const;
  // Runs on the connection's thread for every incoming frame, in arrival order.
  void handleMessage(std::string_view bytes);
  mutable std::mutex wsMutex_;  // guards the members below, not the client
  bool wsClosed_ = false;       // set by shutdown(): connectWS makes no client any more
  std::chrono::milliseconds wsBackoffUnit_ = std::chrono::seconds(1);
  std::shared_ptr<realtime::WSClient> wsClient_;  // current or last sign-in's client
};

}  // namespace tamrok
