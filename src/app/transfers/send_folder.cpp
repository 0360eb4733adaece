// SendFolder: a folder tree sent as one relay transfer per file, announced by a manifest.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "app/transfers/file_names.h"
#include "app/transfers/transfers.h"
#include "app/transfers/upload_body.h"
#include "json/writer.h"
#include "records/events.h"
#include "support/file_io.h"
#include "support/folder_walk.h"
#include "support/open_beneath.h"
#include "support/random_id.h"

namespace tamrok {
namespace {

// A regular file below the chosen folder is opened one component at a time from the folder
// itself, so a folder of the path swapped for a link since the walk cannot lead outside it. A
// link (refused) and the choice itself (followed, as the user picked it) go by their path.
Result<OpenedSource> openEntry(int folder, const WalkEntry& entry) {
  if (entry.kind != WalkKind::File || entry.relativePath == "." || folder < 0) {
    return openSource(entry.path, entry.relativePath,
                      entry.relativePath == "." ? SourceLinks::Follow : SourceLinks::Refuse);
  }
  Result<FileHandle> file = openFileBeneath(folder, entry.relativePath, entry.path);
  if (!file) return file.takeError();
  OpenedSource out;
  if (::fstat(file->get(), &out.info) != 0) {
    return Error::wrap("failed to stat file", Error(systemErrorText("stat", entry.path, errno)));
  }
  out.file = std::move(*file);
  return out;
}

}  // namespace

void Transfers::sendFolderFile(int folder, const WalkEntry& entry, const std::string& transferID,
                               const std::string& recipientID) {
  const auto fail = [&](const std::string& text) {
    if (text == "cancelled") {
      ledger_.cancelledByMe(transferID);
    } else {
      ledger_.failed(transferID, text);
    }
    page_.emitEvent(
        records::PageEvent::of("folder-file-error", records::FolderFileFailed{transferID, text}));
  };
  // Listed before the cancel check: a cancel after the check then stops this upload, and one
  // before it is seen by the check.
  const TransferControl::Lease run(control_, {transferID});
  // Cancelled before its turn: no request at all.
  if (control_.isCancelled(transferID)) return fail("cancelled");

  // A device or pipe is refused from the walk's own look at it: opening one has effects.
  if (entry.kind == WalkKind::Special) return fail("not a regular file: " + entry.relativePath);
  // The folder the user chose may itself be a link (or a file, sent as "."); links inside it
  // are not followed.
  Result<OpenedSource> opened = openEntry(folder, entry);
  if (!opened) {
    Error error = opened.takeError();
    // The system's own text as before ("open PATH: reason"); "not a regular file: NAME" as is.
    return fail(error.cause ? error.cause->text : error.text);
  }
  // The part's name is the relative path as it is: the recipient rebuilds the tree from it.
  const net::MultipartFileFrame frame("file", entry.relativePath, "application/octet-stream");
  ProgressReader reader(peers_, page_, std::move(opened->file), entry.path, entry.size, transferID,
                        entry.relativePath, recipientID);
  MultipartUploadBody body(frame, reader);
  // Only the status counts; the body is read and dropped.
  StatusOnly reply;
  Result<net::ResponseHead> head =
      sendUpload(recipientID, transferID, frame.contentType(), body, &reply, run.flag());
  std::string cancelFailure;
  if (control_.isCancelled(transferID)) {
    Status withdrawn = withdrawStored(transferID, reply.status());
    if (withdrawn) return fail("cancelled");
    cancelFailure = "could not cancel: " + withdrawn.error().text;
  }
  if (reply.status() && ServiceClient::isSuccess(*reply.status())) {
    ledger_.uploadStored(transferID, cancelFailure);
    page_.emitEvent(
        records::PageEvent::of("folder-file-complete", records::FolderFileSent{transferID}));
  } else if (reply.status()) {
    fail("upload error " + std::to_string(*reply.status()));
  } else {
    fail(head ? "upload error " + std::to_string(head->status) : head.error().text);
  }
}

Status Transfers::sendFolder(const std::string& folderPath, const std::string& recipientID) {
  records::FolderManifest manifest;
  manifest.FolderName = lastPathElement(folderPath);
  manifest.FolderId = generateID();

  Result<std::vector<WalkEntry>> walked = walkFolder(folderPath);
  if (!walked) return Error::wrap("walk dir", walked.takeError());
  const std::vector<WalkEntry>& entries = *walked;
  if (entries.empty()) return Error("empty directory");

  manifest.Files.reserve(entries.size());
  for (const WalkEntry& entry : entries) {
    manifest.Files.push_back({generateID(), entry.relativePath, entry.size});
  }

  const std::string userID = peers_.userID();
  if (peers_.hasClient() && peers_.isConnected()) {
    if (Result<std::string> text = peerMessageText(records::toJson(manifest)); text) {
      peers_.send(realtime::Message{"folder-transfer", userID, recipientID, std::move(*text)});
    }
  }
  page_.emitEvent(
      records::PageEvent::of("folder-transfer", records::FolderAnnouncement{manifest, userID}));

  std::vector<std::string> paths;
  paths.reserve(entries.size());
  for (const WalkEntry& entry : entries) paths.push_back(entry.path);
  ledger_.folderSendStarted(manifest, recipientID, folderPath, paths);

  // Listed until their turn is over, so a cancel of a file not sent yet is known to be ours.
  std::vector<std::string> ids;
  ids.reserve(manifest.Files.size());
  for (const records::FolderFileManifest& file : manifest.Files) ids.push_back(file.TransferId);
  control_.queue(ids);

  // Opened once: every file is then found from this folder, whatever its path turns into.
  // A choice that is a file (or a folder gone since the walk) leaves it closed; each file then
  // fails or goes as before.
  Result<FileHandle> chosen = openChosenFolder(folderPath);
  const int folder = chosen ? chosen->get() : -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const WalkEntry& entry = entries[i];
    const std::string& transferID = manifest.Files[i].TransferId;
    sendFolderFile(folder, entry, transferID, recipientID);
    control_.unqueue(transferID);
  }

  page_.emitEvent(
      records::PageEvent::of("folder-send-done", records::FolderSendDone{manifest.FolderId}));
  return {};
}

}  // namespace tamrok
