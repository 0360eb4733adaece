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
    if (Result<std::string> text = json::writeCompact(announced); text) {
      wsSend(realtime::Message{"folder-transfer", userID, recipientID, std::move(*text)});
    }
  }
  shell::ShellContext& shell = shellContext();
  announced["from"] = userID;
  shell.emitEvent("folder-transfer", std::move(announced));

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const WalkEntry& entry = entries[i];
    const std::string& transferID = manifest.Files[i].TransferId;

    FileHandle file(::open(entry.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
      shell.emitEvent("folder-file-error",
                      fileErrorPayload(transferID, systemErrorText("open", entry.path, errno)));
      continue;
    }
    // The part's name is the relative path as it is: the recipient rebuilds the tree from it.
    const net::MultipartFileFrame frame("file", entry.relativePath, "application/octet-stream");
    ProgressReader reader(*this, shell, std::move(file), entry.path, entry.size, transferID,
                          entry.relativePath, recipientID);
    MultipartUploadBody body(frame, reader);
    // The reply body is not read: only the status counts.
    Result<net::ResponseHead> head =
        sendRelayUpload(recipientID, transferID, frame.contentType(), body, nullptr);
    if (!head) {
      shell.emitEvent("folder-file-error", fileErrorPayload(transferID, head.error().text));
    } else if (isSuccessStatus(head->status)) {
      shell.emitEvent("folder-file-complete", transferIdPayload(transferID));
    } else {
      shell.emitEvent("folder-file-error",
                      fileErrorPayload(transferID, "upload error " + std::to_string(head->status)));
    }
  }

  json::Value done = json::Value::object();
  done["folder_id"] = manifest.FolderId;
  shell.emitEvent("folder-send-done", std::move(done));
  return {};
}

}  // namespace tamrok
