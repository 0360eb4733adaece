// DownloadFile and DownloadFolder: received transfers written to the places the page chose.
#include <sys/stat.h>

#include "app/app.h"
#include "app/folder_destination.h"
#include "app/relay_download.h"
#include "net/url_escape.h"

namespace tamrok {

// Saves received transfers to disk and reports them to the page by events. DownloadFile() and
// DownloadFolder() check the sign-in and call this method for each file. It lets a DownloadSink
// take the reply, then judges the outcome in a fixed order: local file error, refused status,
// failed request, short body. commit() comes last, so an earlier return leaves destPath as it was
// and the sink's destructor removes the temporary file.
Status App::downloadFileTo(const std::string& transferID, const std::string& destPath) {
  DownloadSink sink(shellContext(), transferID, destPath);
  // The ID stays one path segment whatever the page passed in.
  Result<net::ResponseHead> head = apiRequest(
      "GET", "/api/v1/relay/download/" + net::escapePathSegment(transferID), {}, "", &sink);
  // When the sink itself stopped the transfer, its error names the cause, such as a failed mkdir
  // or write, so it goes before whatever head holds.
  if (sink.localError()) return *sink.localError();
  const std::optional<int> status = sink.status();
  if (status && (*status < 200 || *status > 299)) {
    return Error("download error " + std::to_string(*status) + ": " + sink.errorBody());
  }
  if (!head) {
    Error failure = head.takeError();
    // Before the reply's head nothing was written; after it the body broke off mid-way.
    if (!status) return Error::wrap("download request failed", std::move(failure));
    if (failure.cause) return Error::wrap("failed to save file", *failure.cause);
    return Error::wrap("failed to save file", std::move(failure));
  }
  // The last partial buffer is still in memory, and written() counts only bytes already in the
  // file. Of a 40 KiB body, 32 KiB are written by now and 8 KiB wait here; without this flush the
  // check below would call the download incomplete.
  if (Status flushed = sink.flush(); !flushed) return flushed;
  // A declared length of 0 means it was missing or unreadable, and then the body cannot be checked
  // for completeness.
  if (sink.declaredLength() > 0 && sink.written() < sink.declaredLength()) {
    return Error("download incomplete: " + std::to_string(sink.written()) + "/" +
                 std::to_string(sink.declaredLength()) + " bytes");
  }
  return sink.commit();
}

Status App::DownloadFile(const std::string& transferID, const std::string& savePath) {
  if (!isAuthenticated()) return Error("not authenticated");
  if (Status s = downloadFileTo(transferID, savePath); !s) return s;

  struct stat info {};
  // The file is already in place, so a failed stat only makes the event report size 0.
  const std::int64_t size =
      ::stat(savePath.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
  json::Value complete = json::Value::object();
  complete["transfer_id"] = transferID;
  complete["save_path"] = savePath;
  complete["size"] = size;
  shellContext().emitEvent("relay-complete", std::move(complete));
  return {};
}

Status App::DownloadFolder(const std::string& rootDir, const std::string& folderName,
                           const std::vector<records::FolderFileManifest>& files) {
  if (!isAuthenticated()) return Error("not authenticated");

  // Files are fetched one after another and the first failure ends the run: files already saved
  // stay on disk, and folder-download-done is not sent.
  for (const records::FolderFileManifest& entry : files) {
    const std::string context = "failed to download " + entry.RelativePath;
    const std::optional<std::string> dest =
        folderFileDestination(rootDir, folderName, entry.RelativePath);
    if (!dest) return Error::wrap(context, Error("destination outside the chosen folder"));
    if (Status s = downloadFileTo(entry.TransferId, *dest); !s) {
      return Error::wrap(context, s.takeError());
    }
    json::Value complete = json::Value::object();
    complete["transfer_id"] = entry.TransferId;
    complete["save_path"] = *dest;
    // This is the size the manifest states, not one measured on disk as in DownloadFile().
    complete["size"] = entry.FileSize;
    shellContext().emitEvent("folder-file-complete", std::move(complete));
  }

  json::Value done = json::Value::object();
  done["root_dir"] = rootDir;
  done["count"] = static_cast<std::int64_t>(files.size());
  shellContext().emitEvent("folder-download-done", std::move(done));
  return {};
}

}  // namespace tamrok
