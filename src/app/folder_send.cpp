// SendFolder: a folder tree sent as one relay transfer per file, announced by a manifest.
#include <fcntl.h>

#include <cerrno>

#include "app/app.h"
#include "app/file_names.h"
#include "app/relay_upload.h"
#include "json/writer.h"
#include "support/file_io.h"
#include "support/folder_walk.h"
#include "support/random_id.h"

namespace tamrok {
namespace {

json::Value transferIdPayload(const std::string& transferID) {
  json::Value payload = json::Value::object();
  payload["transfer_id"] = transferID;
  return payload;
}

json::Value fileErrorPayload(const std::string& transferID, const std::string& text) {
  json::Value payload = transferIdPayload(transferID);
  payload["error"] = text;
  return payload;
}

}  // namespace

void App::sendFolderFile(const WalkEntry& entry, const std::string& transferID,
                         const std::string& recipientID) {
  shell::ShellContext& shell = shellContext();
  const auto fail = [&](const std::string& text) {
    shell.emitEvent("folder-file-error", fileErrorPayload(transferID, text));
  };
  // Cancelled before its turn: no request at all.
  if (transferControl_.isCancelled(transferID)) return fail("cancelled");

  // A device or pipe is refused from the walk's own look at it: opening one has effects.
  if (entry.kind == WalkKind::Special) return fail("not a regular file: " + entry.relativePath);
  // The folder the user chose may itself be a link (or a file, sent as "."); links inside it
  // are not followed.
  Result<OpenedSource> opened =
      openSource(entry.path, entry.relativePath,
                 entry.relativePath == "." ? SourceLinks::Follow : SourceLinks::Refuse);
  if (!opened) {
    Error error = opened.takeError();
    // The system's own text as before ("open PATH: reason"); "not a regular file: NAME" as is.
    return fail(error.cause ? error.cause->text : error.text);
  }
  // The part's name is the relative path as it is: the recipient rebuilds the tree from it.
  const net::MultipartFileFrame frame("file", entry.relativePath, "application/octet-stream");
  ProgressReader reader(*this, shell, std::move(opened->file), entry.path, entry.size, transferID,
                        entry.relativePath, recipientID);
  MultipartUploadBody body(frame, reader);
  // Only the status counts; the body is read and dropped.
  StatusOnly reply;
  const TransferControl::Lease run(transferControl_, {transferID});
  Result<net::ResponseHead> head =
      sendRelayUpload(recipientID, transferID, frame.contentType(), body, &reply, run.flag());
  if (transferControl_.isCancelled(transferID)) return fail("cancelled");
  if (reply.status() && isSuccessStatus(*reply.status())) {
    shell.emitEvent("folder-file-complete", transferIdPayload(transferID));
  } else if (reply.status()) {
    fail("upload error " + std::to_string(*reply.status()));
  } else {
    fail(head ? "upload error " + std::to_string(head->status) : head.error().text);
  }
}

Status App::SendFolder(const std::string& folderPath, const std::string& recipientID) {
  if (!isAuthenticated()) return Error("not authenticated");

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

  const std::string userID = session().userID;
  json::Value announced = records::toJson(manifest);
  if (hasWSClient() && wsIsConnected()) {
    if (Result<std::string> text = peerMessageText(announced); text) {
      wsSend(realtime::Message{"folder-transfer", userID, recipientID, std::move(*text)});
    }
  }
  shell::ShellContext& shell = shellContext();
  announced["from"] = userID;
  shell.emitEvent("folder-transfer", std::move(announced));

  // Listed until their turn is over, so a cancel of a file not sent yet is known to be ours.
  std::vector<std::string> ids;
  ids.reserve(manifest.Files.size());
  for (const records::FolderFileManifest& file : manifest.Files) ids.push_back(file.TransferId);
  transferControl_.queue(ids);

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const WalkEntry& entry = entries[i];
    const std::string& transferID = manifest.Files[i].TransferId;
    sendFolderFile(entry, transferID, recipientID);
    transferControl_.unqueue(transferID);
  }

  json::Value done = json::Value::object();
  done["folder_id"] = manifest.FolderId;
  shell.emitEvent("folder-send-done", std::move(done));
  return {};
}

}  // namespace tamrok
