#pragma once
// The transfer engine: files and folders sent to a recipient through the relay, received
// transfers written where the page chose, and the user's pause and cancel decisions about them.
//
// Owns: the control of the running uploads and downloads (TransferControl: stop flags, cancelled
// and queued IDs, the partial files each transfer left) and the ledger of the signed-in user's
// transfers (TransferLedger), which every operation and peer message here updates. Each upload
// owns its file, its request body and its progress reader; each download owns its sink and
// partial file, for the length of the call that runs it. Saving the ledger and pacing its feed
// to the page belong to App's LedgerPump, whose one thread App starts and joins.
// Reaches the rest of the process through three narrow ways only: the service (requests, the
// bearer token, the 2xx rule), the peer channel (progress and folder announcements for the
// recipient, the signed-in user) and the page's events.
//
// Threads: it starts none of its own. Every operation runs on the calling thread (the shell runs
// each bound operation on a thread of its own), and any number may run at once. An upload's
// ProgressReader owns a PeerReportSender whose timer thread (started on the first report held
// back) is joined when the upload ends, before the operation returns. The caller checks the
// sign-in; nothing here does.

#include <optional>
#include <string>
#include <vector>

#include "app/service/service_client.h"
#include "app/transfers/peer_channel.h"
#include "app/transfers/transfer_control.h"
#include "app/transfers/transfer_ledger.h"
#include "records/folder_manifest.h"
#include "records/page_event.h"
#include "records/transfer.h"
#include "support/folder_walk.h"
#include "support/result.h"

namespace tamrok {

class DownloadPlace;

class Transfers {
 public:
  Transfers(ServiceClient& service, PeerChannel& peers, records::PageEventSink& page);
  Transfers(const Transfers&) = delete;
  Transfers& operator=(const Transfers&) = delete;

  // ---- sending (send_file.cpp, send_folder.cpp) ----
  // Streams one file to the recipient through the relay; returns the stored transfer.
  Result<records::Transfer> sendFile(const std::string& recipientID, const std::string& filePath);
  // Sends every file under `folderPath`, one transfer each, announced by a folder manifest.
  Status sendFolder(const std::string& folderPath, const std::string& recipientID);

  // ---- receiving (downloads.cpp) ----
  // Fetches one transfer to `savePath`; the file appears there only once it is complete.
  Status downloadFile(const std::string& transferID, const std::string& savePath);
  // Fetches a received folder's files under rootDir/folderName, stopping at the first failure.
  Status downloadFolder(const std::string& rootDir, const std::string& folderName,
                        const std::vector<records::FolderFileManifest>& files);

  // ---- the user's decisions ----
  // Stops a running download of that transfer at once; the call ends with "download paused"
  // and its partial file stays, so a download to the same path resumes.
  void pause(const std::string& transferID);
  // The same for every running download at once (the session they ran under has ended).
  void pauseAllDownloads();
  // The first half of a cancel, before the service hears of it: an upload that ends meanwhile
  // reads as cancelled and a folder send skips the file when its turn comes. True when the
  // transfer is a folder file still waiting for its turn (unknown to the service yet).
  bool markCancelled(const std::string& transferID);
  // True while an upload or download of the transfer runs in this process.
  bool isRunning(const std::string& transferID) const;
  // The second half of a cancel, and all of a decline: what runs under the transfer stops and
  // the partial files it left go.
  void stopAndDiscard(const std::string& transferID);

  // ---- the ledger of the signed-in user's transfers (transfer_ledger.h) ----
  // Every operation above keeps it up to date; the session and the realtime link tell it the
  // rest (sign-in, sign-out, the peer's messages).
  TransferLedger& ledger() { return ledger_; }
  // A realtime message of a relay kind or a folder announcement from `from`
  // (ledger_messages.cpp); other kinds are ignored.
  void peerMessage(const std::string& type, const std::string& from,
                   const std::optional<json::Value>& payload);
  // Removes the partial files of a receive at the destinations the ledger remembers (those of
  // an earlier run too), for a cancel or decline.
  void dropKeptPartial(const std::string& transferID);

 private:
  // Passes every event on to the page and lets the ledger count the bytes of each progress
  // report the engine makes.
  class ProgressTap final : public records::PageEventSink {
   public:
    ProgressTap(records::PageEventSink& page, TransferLedger& ledger)
        : page_(page), ledger_(ledger) {}
    void emitEvent(records::PageEvent event) override;

   private:
    records::PageEventSink& page_;
    TransferLedger& ledger_;
  };

  // An upload cancelled while it ran may have been stored anyway (the cancel's DELETE can reach
  // the service before the upload does): unless the service refused it (`status` outside 2xx),
  // it is deleted again. Fails only when a stored upload (a 2xx) could not be deleted.
  Status withdrawStored(const std::string& transferID, std::optional<int> status);

  // The streamed multipart POST of one upload to the recipient, with "X-Transfer-Id".
  Result<net::ResponseHead> sendUpload(const std::string& recipientID,
                                       const std::string& transferID,
                                       const std::string& contentType, net::BodyStream& body,
                                       net::BodySink* sink, const std::atomic<bool>* stop);
  // The GET of one download with the extra headers (a range), ended early when `stop` is set.
  Result<net::ResponseHead> sendDownload(const std::string& transferID, const net::Headers& extra,
                                         net::BodySink* sink, const std::atomic<bool>* stop);
  // One file of a folder send: its upload and its "folder-file-*" event. `folder` is the chosen
  // folder, open (-1 when the choice is a file, sent as ".").
  void sendFolderFile(int folder, const WalkEntry& entry, const std::string& transferID,
                      const std::string& recipientID);
  // One file's download into `place`, continued from its partial file when one is kept there.
  Status downloadWith(const std::string& transferID, DownloadPlace& place,
                      const TransferControl::Lease& run);

  ServiceClient& service_;
  PeerChannel& peers_;
  records::PageEventSink& pageOut_;  // the page itself
  TransferLedger ledger_;
  ProgressTap tap_{pageOut_, ledger_};
  records::PageEventSink& page_ = tap_;  // what the engine emits into
  TransferControl control_;
};

}  // namespace tamrok
