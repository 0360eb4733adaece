// SendFile: one local file streamed to a recipient through the relay.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "app/transfers/file_names.h"
#include "app/transfers/transfers.h"
#include "app/transfers/upload_body.h"
#include "json/reader.h"
#include "net/url_escape.h"
#include "records/events.h"
#include "records/replies.h"
#include "support/file_io.h"
#include "support/random_id.h"

namespace tamrok {
namespace {

// The client's "failed to create request: ..." stands as it is; a failed exchange reads
// "upload failed: <cause>" with the client's own cause (connection, time limit, a read error
// of the file that ended the body).
Error uploadFailed(Error clientError) {
  if (clientError.text.starts_with("failed to create request")) return clientError;
  if (clientError.cause) return Error::wrap("upload failed", *clientError.cause);
  return Error::wrap("upload failed", std::move(clientError));
}

}  // namespace

Result<OpenedSource> openSource(const std::string& path, const std::string& name,
                                SourceLinks links) {
  // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
  const int noFollow = links == SourceLinks::Refuse ? O_NOFOLLOW : 0;
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow));
  if (!file.valid()) {
    int err = errno;
    struct stat entry {};
    if (err == ELOOP && noFollow != 0 && ::lstat(path.c_str(), &entry) == 0 &&
        S_ISLNK(entry.st_mode)) {
      // A link to nothing fails as opening it always did; a link to something is refused.
      struct stat target {};
      if (::stat(path.c_str(), &target) == 0) return Error("not a regular file: " + name);
      err = errno;
    }
    // A socket cannot be opened at all (ENXIO); it is named for what it is.
    struct stat info {};
    if (err == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      return Error("not a regular file: " + name);
    }
    return Error::wrap("failed to open file", Error(systemErrorText("open", path, err)));
  }
  OpenedSource out;
  if (::fstat(file.get(), &out.info) != 0) {
    return Error::wrap("failed to stat file", Error(systemErrorText("stat", path, errno)));
  }
  if (!S_ISREG(out.info.st_mode)) return Error("not a regular file: " + name);
  // Reads of a regular file never wait anyway; blocking mode keeps read(2)'s plain meaning.
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  out.file = std::move(file);
  return out;
}

Result<net::ResponseHead> Transfers::sendUpload(const std::string& recipientID,
                                                const std::string& transferID,
                                                const std::string& contentType,
                                                net::BodyStream& body, net::BodySink* sink,
                                                const std::atomic<bool>* stop) {
  // The recipient is one path segment whatever the page passed in.
  ServiceRequest request{"POST",
                         "/api/v1/relay/upload/" + net::escapePathSegment(recipientID),
                         {{"Content-Type", contentType}, {"X-Transfer-Id", transferID}},
                         {}};
  request.body.stream = &body;  // no length: sent chunked while it is read
  request.stop = stop;
  request.bulk = true;
  return service_.send(std::move(request), sink);
}

Result<records::Transfer> Transfers::sendFile(const std::string& recipientID,
                                              const std::string& filePath) {
  Result<OpenedSource> opened = openSource(filePath, lastPathElement(filePath));
  if (!opened) return opened.takeError();
  FileHandle file = std::move(opened->file);
  const struct stat& info = opened->info;

  const std::string transferID = generateID();
  const std::string filename = sanitizeFilename(lastPathElement(filePath));
  // Listed before the ledger shows the upload: a cancel from then on finds it running.
  const TransferControl::Lease run(control_, {transferID});
  ledger_.uploadStarted(transferID, recipientID, filename, static_cast<std::int64_t>(info.st_size),
                        filePath);
  const auto failedWith = [&](Error error) {
    ledger_.failed(transferID, error.text);
    return error;
  };
  const net::MultipartFileFrame frame("file", filename, "application/octet-stream");
  ProgressReader reader(peers_, page_, std::move(file), filePath,
                        static_cast<std::int64_t>(info.st_size), transferID, filename, recipientID);
  MultipartUploadBody body(frame, reader);
  ReplyCollector reply;

  Result<net::ResponseHead> head =
      sendUpload(recipientID, transferID, frame.contentType(), body, &reply, run.flag());
  // Cancelled while it ran: the user's decision stands (and the cancel has told the ledger),
  // unless the service stored the file and will not give it up.
  std::string cancelFailure;
  if (control_.isCancelled(transferID)) {
    Status withdrawn = withdrawStored(transferID, reply.status());
    if (withdrawn) {
      ledger_.cancelledByMe(transferID);
      return Error("upload cancelled");
    }
    cancelFailure = "could not cancel: " + withdrawn.error().text;
  }
  // A refusal is the service's answer even when its body then broke off or went past the
  // collector's limit: the text names the status.
  if (reply.status() && !ServiceClient::isSuccess(*reply.status())) {
    return failedWith(
        Error("upload error " + std::to_string(*reply.status()) + ": " + reply.errorText()));
  }
  if (reply.successCut()) {
    return failedWith(Error::wrap(
        "failed to decode response",
        Error("reply longer than " + std::to_string(ReplyCollector::kSuccessLimit) + " bytes")));
  }
  if (!head) return failedWith(uploadFailed(head.takeError()));

  records::UploadReply stored;
  Result<json::Value> value = json::readFirstValue(reply.bytes());
  if (!value) return failedWith(Error::wrap("failed to decode response", value.takeError()));
  // Anything but an object (null included) is not the reply this request expects.
  if (!value->is_object()) {
    return failedWith(Error::wrap("failed to decode response",
                                  Error("json: cannot decode " + std::string(value->type_name()) +
                                        " into UploadReply (object)")));
  }
  if (Status decoded = records::fromJson(*value, stored); !decoded) {
    return failedWith(Error::wrap("failed to decode response", decoded.takeError()));
  }

  page_.emitEvent(records::PageEvent::of(
      "relay-complete", records::UploadComplete{stored.TransferID, stored.Filename, stored.Size}));

  ledger_.uploadStored(transferID, cancelFailure);

  records::Transfer transfer;
  transfer.ID = stored.TransferID;
  transfer.Filename = stored.Filename;
  transfer.FileSize = stored.Size;
  transfer.Status = "pending";
  return transfer;
}

}  // namespace tamrok
