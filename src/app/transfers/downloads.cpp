// Downloads: received transfers written to the places the
// page chose, continued from where an earlier call stopped.
#include <sys/stat.h>

#include "app/transfers/download_place.h"
#include "app/transfers/download_sink.h"
#include "app/transfers/folder_destination.h"
#include "app/transfers/partial_file.h"
#include "app/transfers/transfers.h"
#include "net/url_escape.h"
#include "records/events.h"
#include "support/file_io.h"

namespace tamrok {
namespace {

const char* const kPaused = "download paused";
const char* const kCancelled = "download cancelled";

// How a download that did not finish ended, for the ledger.
void noteStopped(TransferLedger& ledger, const std::string& transferID, const Error& error) {
  if (error.text == kPaused) {
    ledger.downloadPaused(transferID);
  } else if (error.text == kCancelled) {
    ledger.cancelledByMe(transferID);
  } else {
    ledger.failed(transferID, error.text);
  }
}

}  // namespace

Result<net::ResponseHead> Transfers::sendDownload(const std::string& transferID,
                                                  const net::Headers& extra, net::BodySink* sink,
                                                  const std::atomic<bool>* stop) {
  // The ID stays one path segment whatever the page passed in.
  ServiceRequest request{
      "GET", "/api/v1/relay/download/" + net::escapePathSegment(transferID), extra, {}};
  request.stop = stop;
  request.bulk = true;
  return service_.send(std::move(request), sink);
}

Status Transfers::downloadWith(const std::string& transferID, DownloadPlace& place,
                               const TransferControl::Lease& run) {
  const PartialPaths& partial = place.partial();
  // Known from now on, so a cancel or decline removes it even after this call has ended.
  control_.notePartial(transferID, partial.data);
  const auto removeIt = [&] {
    if (FileHandle folder = place.lookUpNow(); folder.valid()) {
      removePartialAt(folder.get(), partial);
    }
    control_.forgetPartial(transferID, partial.data);
  };
  // How the call ends when it was stopped: a pause keeps the partial file, a cancel removes it.
  const auto stopped = [&](DownloadSink& sink) -> std::optional<Error> {
    switch (run.reason()) {
      case TransferControl::StopReason::Paused:
        return Error(kPaused);
      case TransferControl::StopReason::Cancelled:
        sink.discard();
        removeIt();
        return Error(kCancelled);
      case TransferControl::StopReason::None:
        break;
    }
    return std::nullopt;
  };
  // The last step: the synced partial file takes the destination's place, unless a stop came
  // during the sync (a pause keeps the complete partial file; the next call only renames it).
  const auto finish = [&](DownloadSink& sink) -> Status {
    if (Status synced = sink.sync(); !synced) return synced;
    if (std::optional<Error> stop = stopped(sink)) return *stop;
    if (Status committed = sink.commit(); !committed) return committed;
    control_.forgetPartial(transferID, partial.data);
    return {};
  };

  // At most twice: a partial file the reply cannot continue is started over once.
  for (int attempt = 0;; ++attempt) {
    // A partial file kept from before (this process or an earlier one) is looked for where the
    // folder is now; the sink checks the way again before it writes.
    const FileHandle folder = attempt == 0 ? place.lookUpNow() : FileHandle();
    const std::int64_t resumeFrom =
        folder.valid() ? partialSizeAt(folder.get(), partial.dataName()) : 0;
    net::Headers extra;
    if (resumeFrom > 0) {
      extra.push_back({"Range", "bytes=" + std::to_string(resumeFrom) + "-"});
      if (std::optional<std::string> validator =
              readValidatorAt(folder.get(), partial.validatorName())) {
        extra.push_back({"If-Range", *validator});
      }
    }
    DownloadSink sink(page_, transferID, place, resumeFrom);
    Result<net::ResponseHead> head = sendDownload(transferID, extra, &sink, run.flag());
    // What arrived before a cut, a pause or a signal is part of the resume point too.
    Status flushed = sink.flush();
    if (std::optional<Error> stop = stopped(sink)) return *stop;
    if (sink.restartNeeded() && attempt == 0) {
      sink.discard();
      continue;
    }
    if (sink.localError()) return *sink.localError();
    if (sink.partialComplete()) return finish(sink);
    const std::optional<int> status = sink.status();
    if (status && !ServiceClient::isSuccess(*status)) {
      // The service no longer has the transfer: nothing left to resume.
      if (*status == 404 || *status == 410) removeIt();
      return Error("download error " + std::to_string(*status) + ": " + sink.errorBody());
    }
    if (!head) {
      Error failure = head.takeError();
      // Before the reply's head nothing was written; after it the body broke off mid-way.
      if (!status) return Error::wrap("download request failed", std::move(failure));
      if (failure.cause) return Error::wrap("failed to save file", *failure.cause);
      return Error::wrap("failed to save file", std::move(failure));
    }
    if (!flushed) return flushed;
    if (sink.declaredLength() > 0 && sink.written() < sink.declaredLength()) {
      return Error("download incomplete: " + std::to_string(sink.written()) + "/" +
                   std::to_string(sink.declaredLength()) + " bytes");
    }
    return finish(sink);
  }
}

Status Transfers::downloadFile(const std::string& transferID, const std::string& savePath) {
  // Listed before the ledger shows the download: a pause from then on finds it running.
  const TransferControl::Lease run(control_, {transferID}, TransferControl::Kind::Download);
  ledger_.downloadStarted(transferID, savePath);
  // A path picked in a save dialog: its folder is the user's choice, reached by its path.
  ChosenFolder folder(parentFolderOf(savePath));
  DownloadPlace place = DownloadPlace::picked(folder, savePath, transferID);
  if (Status s = downloadWith(transferID, place, run); !s) {
    noteStopped(ledger_, transferID, s.error());
    return s;
  }
  ledger_.downloadFinished(transferID);

  struct stat info {};
  const std::int64_t size =
      ::stat(savePath.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
  page_.emitEvent(records::PageEvent::of("relay-complete",
                                         records::DownloadComplete{transferID, savePath, size}));
  return {};
}

Status Transfers::downloadFolder(const std::string& rootDir, const std::string& folderName,
                                 const std::vector<records::FolderFileManifest>& files) {
  // A folder the ledger knows remembers where it goes, so it can be continued later, and its
  // own ID pauses or cancels this call.
  const std::optional<std::string> folderID =
      files.empty() ? std::nullopt : ledger_.folderOf(files.front().TransferId);
  if (folderID) ledger_.folderDownloadStarted(*folderID, rootDir, folderName);

  // The whole call, listed under the folder's ID (without a known folder, under its files'):
  // a pause between two files lands here and is seen before the next file starts. Its flag
  // stops no exchange; each file runs under a lease of its own, so a file's cancel stops only
  // that file and removes only its partial file.
  std::vector<std::string> callIDs;
  if (folderID) {
    callIDs.push_back(*folderID);
  } else {
    for (const records::FolderFileManifest& entry : files) callIDs.push_back(entry.TransferId);
  }
  const TransferControl::Lease call(control_, std::move(callIDs), TransferControl::Kind::Download);
  const auto folderCancelled = [&] { return folderID && control_.isCancelled(*folderID); };
  // Opened once, when the first file needs it; every file is then reached below this handle.
  ChosenFolder chosen(rootDir);
  // A known folder's download goes on past a file that fails (the ledger keeps its reason) and
  // ends with the first failure; any other call ends at its first failure.
  std::optional<Error> firstFailure;
  const auto failWith = [&](Error error) -> std::optional<Error> {
    if (!folderID) return error;
    if (!firstFailure) firstFailure = std::move(error);
    return std::nullopt;
  };

  for (const records::FolderFileManifest& entry : files) {
    const std::string context = "failed to download " + entry.RelativePath;
    if (folderCancelled()) return Error::wrap(context, Error(kCancelled));
    // Cancelled before its turn: skipped, the others still come.
    if (control_.isCancelled(entry.TransferId)) continue;
    const std::optional<std::string> dest =
        folderFileDestination(rootDir, folderName, entry.RelativePath);
    std::optional<DownloadPlace> place;
    if (dest) {
      const std::string below = cleanPath(folderName + "/" + entry.RelativePath);
      place.emplace(chosen, parentFolderOf(below), below.substr(below.find_last_of('/') + 1), *dest,
                    PartialPaths::forDownload(*dest, entry.TransferId));
    }
    // Refused at once when the way is already bad; the sink checks it again as it writes, so a
    // link put in its way later is refused as well.
    if (!place || place->leadsOutsideNow()) {
      Error outside = Error::wrap(context, Error("destination outside the chosen folder"));
      ledger_.failed(entry.TransferId, outside.text);
      if (std::optional<Error> end = failWith(std::move(outside))) return *end;
      continue;
    }
    ledger_.downloadStarted(entry.TransferId, *dest);
    if (call.reason() == TransferControl::StopReason::Paused) {
      ledger_.downloadPaused(entry.TransferId);
      return Error(kPaused);
    }
    std::vector<std::string> fileIDs{entry.TransferId};
    if (folderID) fileIDs.push_back(*folderID);
    const TransferControl::Lease run(control_, std::move(fileIDs), TransferControl::Kind::Download);
    if (Status s = downloadWith(entry.TransferId, *place, run); !s) {
      // A pause ends the call with its own text, the same as for a single file.
      if (run.reason() == TransferControl::StopReason::Paused) {
        ledger_.downloadPaused(entry.TransferId);
        return Error(kPaused);
      }
      noteStopped(ledger_, entry.TransferId, s.error());
      // A file of a known folder cancelled or declined while it came is skipped like one
      // cancelled before its turn.
      if (folderID && run.reason() == TransferControl::StopReason::Cancelled) continue;
      if (std::optional<Error> end = failWith(Error::wrap(context, s.takeError()))) return *end;
      continue;
    }
    ledger_.downloadFinished(entry.TransferId);
    page_.emitEvent(
        records::PageEvent::of("folder-file-complete",
                               records::DownloadComplete{entry.TransferId, *dest, entry.FileSize}));
  }

  if (firstFailure) return *firstFailure;
  page_.emitEvent(records::PageEvent::of(
      "folder-download-done",
      records::FolderDownloadDone{rootDir, static_cast<std::int64_t>(files.size())}));
  return {};
}

}  // namespace tamrok
