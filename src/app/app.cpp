/*
 * Builds the application object, holds the signed-in session and lets transfer operations run on
 * behalf of that session. Startup publishes the service addresses and the shell context under one
 * mutex, then wakes the threads waiting for them. A change of user saves the old ledger and
 * switches to the next one. Transfer operations other than pausing check the sign-in first, then
 * hand over to the transfer engine or its ledger.
 */
#include "app/app.h"

#include <filesystem>
#include <system_error>

#include "app/settings/config_file.h"
#include "app/transfers/partial_file.h"
#include "support/file_io.h"
#include "support/logger.h"

namespace tamrok {

AppPaths AppPaths::fromHome(const std::string& home) {
  // Joined under the working folder when the home folder is unknown (home == "").
  const std::filesystem::path base(home);
  return AppPaths{(base / "AppData" / "Roaming" / "Tamrok").string(),
                  (base / "AppData" / "Local" / "Tamrok" / "transfers").string()};
}

// paths_ is declared first in the class because the initializer of ledgerStore_ reads
// paths_.storageDir, so the order of those members must stay.
App::App(AppPaths paths) : paths_(std::move(paths)), sessionStore_(makeKeyringSessionStore()) {
  service_.setSessionRefusedHandler([this](const std::string& token) { sessionRefused(token); });
  (void)createFolders(paths_.storageDir);  // a failure shows later, when a save needs the folder
  configData_ = std::make_shared<const AppConfig>(loadConfigFile(paths_.configDir));
}

App::~App() = default;

void App::startup(shell::ShellContext& ctx, const EndpointSources& sources) {
  Endpoints endpoints = resolveEndpoints(sources);
  {
    std::lock_guard lock(startMutex_);
    ctx_ = &ctx;
    apiBaseURL_ = std::move(endpoints.apiBaseURL);
    wsURL_ = std::move(endpoints.wsURL);
    service_.start(apiBaseURL_);
    // Set under the same mutex as the fields above, so a thread that sees started_ true also sees
    // the context, the addresses and a started service client.
    started_ = true;
  }
  startedCv_.notify_all();
  log::info("desktop app started", {{"api_url", apiBaseURL_}, {"ws_url", wsURL_}});
}

void App::waitUntilStarted() const {
  std::unique_lock lock(startMutex_);
  // There is no timeout: a caller blocks until startup() has run, so the thread that is to run
  // startup() must not wait here first.
  startedCv_.wait(lock, [this] { return started_; });
}

shell::ShellContext& App::shellContext() const {
  waitUntilStarted();
  return *ctx_;
}

bool App::isAuthenticated() const {
  std::lock_guard lock(sessionMutex_);
  return !session_.userID.empty();
}

Session App::session() const {
  std::lock_guard lock(sessionMutex_);
  return session_;
}

void App::setSession(Session s) {
  std::string previous;
  // Copied before s is moved from, as it is still needed after the lock is released.
  const std::string next = s.userID;
  {
    std::lock_guard lock(sessionMutex_);
    previous = session_.userID;
    session_ = std::move(s);
  }
  // The same user with new tokens, for example "u1" to "u1", keeps the ledger untouched; "u1" to
  // "u2" saves and loads, and "u1" to "" signs the ledger out.
  if (previous == next) return;
  // Another user (or nobody): the last user's receives are written before their ledger goes,
  // and the new user's are read back.
  TransferLedger& ledger = transfers_.ledger();
  ledgerPump_.saveNow();
  if (next.empty()) {
    ledger.signOut();
  } else {
    ledger.signIn(next, ledgerStore_.load(next));
  }
}

void App::PageEvents::emitEvent(records::PageEvent event) {
  // The ledger hears of the drop first, since passing the event on may block until startup() has
  // finished.
  if (event.name == "ws-disconnected") app_.transfers_.ledger().linkDropped();
  app_.shellContext().emitEvent(std::move(event));
}

namespace {
const Error kNotAuthenticated("not authenticated");
}  // namespace

Result<records::Transfer> App::SendFile(const std::string& recipientID,
                                        const std::string& filePath) {
  if (!isAuthenticated()) return kNotAuthenticated;
  return transfers_.sendFile(recipientID, filePath);
}

Status App::SendFolder(const std::string& folderPath, const std::string& recipientID) {
  if (!isAuthenticated()) return kNotAuthenticated;
  return transfers_.sendFolder(folderPath, recipientID);
}

Status App::DownloadFile(const std::string& transferID, const std::string& savePath) {
  if (!isAuthenticated()) return kNotAuthenticated;
  return transfers_.downloadFile(transferID, savePath);
}

Status App::DownloadFolder(const std::string& rootDir, const std::string& folderName,
                           const std::vector<records::FolderFileManifest>& files) {
  if (!isAuthenticated()) return kNotAuthenticated;
  return transfers_.downloadFolder(rootDir, folderName, files);
}

Status App::PauseDownload(const std::string& transferID) {
  transfers_.pause(transferID);
  return {};
}

Result<std::vector<records::TransferEntry>> App::ListTransfers() {
  if (!isAuthenticated()) return kNotAuthenticated;
  return transfers_.ledger().list();
}

Status App::DismissTransfer(const std::string& transferID) {
  if (!isAuthenticated()) return kNotAuthenticated;
  return transfers_.ledger().dismiss(transferID);
}

Status App::ResumeDownload(const std::string& transferID) {
  if (!isAuthenticated()) return kNotAuthenticated;
  Result<TransferLedger::ResumePlan> plan = transfers_.ledger().resumePlan(transferID);
  if (!plan) return plan.takeError();
  // The whole file list goes back to the engine, even when the ID given was that of one file in
  // the folder.
  if (plan->folder) return transfers_.downloadFolder(plan->rootDir, plan->folderName, plan->files);
  // A failed download continues only from a partial file it kept.
  const std::optional<records::TransferEntry> entry = transfers_.ledger().find(plan->id);
  // A failed entry with 0 bytes kept is refused, one with 4096 bytes goes on to downloadFile.
  // Entries in other states skip this test.
  if (entry && entry->State == "failed" &&
      partialSize(PartialPaths::forDownload(plan->destination, plan->id).data) == 0) {
    return Error("nothing to resume: " + transferID);
  }
  return transfers_.downloadFile(plan->id, plan->destination);
}

}  // namespace tamrok
