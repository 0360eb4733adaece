#pragma once
// The pieces every relay upload shares (a single file, or each file of a folder): the counting
// reader that reports progress per read, and the request body that frames the file as one
// multipart part. The body is pulled by libcurl's read callback, so the file is read only as
// fast as the network takes it, and file data is held only in libcurl's upload buffer (1 MiB,
// net/transfer.h) and at most one 32 KiB copy buffer.
// Neither piece sends a request or decides what an outcome means; send_file.cpp and
// send_folder.cpp do.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/service/error_body.h"
#include "app/service/service_client.h"
#include "app/transfers/peer_channel.h"
#include "app/transfers/peer_report_sender.h"
#include "json/value.h"
#include "net/http_client.h"
#include "net/multipart.h"
#include "records/page_event.h"
#include "support/file_handle.h"
#include "support/result.h"

namespace tamrok {

// A file opened for sending: never waiting on a pipe or device, and only ever a regular file.
struct OpenedSource {
  FileHandle file;
  struct stat info {};
};
// Whether a symbolic link is opened as the file it names. A file the user chose is sent through
// its link; a link met inside a folder being sent is refused, since it may name anything on the
// disk outside the folder the user chose (and the manifest lists the link's own size).
enum class SourceLinks { Follow, Refuse };
// Errors: "failed to open file: open PATH: reason", "failed to stat file: ...", or
// "not a regular file: NAME" (`name` as the user knows the file) for a pipe, socket, device,
// folder, or a refused symbolic link.
Result<OpenedSource> openSource(const std::string& path, const std::string& name,
                                SourceLinks links = SourceLinks::Follow);

// The JSON text of a message for the peer. A file name that is not valid UTF-8 would make the
// text unwritable; its invalid bytes become U+FFFD instead, so the message still goes out.
Result<std::string> peerMessageText(const json::Value& payload);

// Reads are at most this long, so a file gives one progress report per 32,768 bytes.
inline constexpr std::size_t kRelayCopyBufferSize = 32 * 1024;

// Wraps the open source file; counts what was read and, for every read that delivered bytes,
// emits "relay-progress"; while the session holds a realtime client it also sends the
// "relay-upload-progress" message to the recipient, at the pace of a PeerReportSender.
// The reports of reads are held until reportHeld(): the request body calls it once libcurl has
// handed the bytes of those reads to the connection, so no report runs ahead of the network by
// more than the socket's own buffer (libcurl's upload buffer holds a whole MiB).
// Used by one thread at a time.
class ProgressReader {
 public:
  ProgressReader(PeerChannel& peers, records::PageEventSink& page, FileHandle src,
                 std::string srcPath, std::int64_t total, std::string transferID,
                 std::string filename, std::string recipientID);

  // Up to `max` bytes into `buffer`; 0 at the end of the file. A read error is returned with
  // nothing counted or reported.
  Result<std::size_t> read(char* buffer, std::size_t max);
  // Emits the reports of the reads since the last call, one per read and in order, and after
  // the read that found the end of the file, lets the recipient's last report go.
  void reportHeld();

  std::int64_t written() const { return written_; }

 private:
  // The recipient's copy of the report at `written` bytes (from the PeerReportSender, under its
  // lock).
  void sendToPeer(std::int64_t written);

  PeerChannel& peers_;
  records::PageEventSink& page_;
  FileHandle src_;
  std::string srcPath_;  // for error texts only
  std::int64_t total_;
  std::int64_t written_ = 0;
  std::vector<std::int64_t> held_;  // the count after each read not yet reported
  bool endHeld_ = false;            // the end of the file was read, not yet reported
  std::string transferID_;
  std::string filename_;
  std::string recipientID_;
  // The recipient's copies; last, so its timer thread is joined before the rest goes.
  PeerReportSender peerReports_{[this](std::int64_t written) { sendToPeer(written); }};
};

// The request body of one upload: the part's head, the file's bytes through the reader (one
// read of up to 32 KiB at a time, straight into libcurl's buffer while it has room for a whole
// read, else into the one copy buffer and handed over in the sizes libcurl asks for), then the
// closing boundary. libcurl asks for more only once it has sent what it had, so each call first
// lets the reader report the reads of the calls before.
class MultipartUploadBody : public net::BodyStream {
 public:
  MultipartUploadBody(const net::MultipartFileFrame& frame, ProgressReader& reader);

  Result<std::size_t> read(char* buffer, std::size_t max) override;

 private:
  enum class Phase { Head, File, Tail, Done };

  std::size_t copyOut(const std::string& text, char* buffer, std::size_t max);
  // One step: part of the head, of the current 32 KiB read, or of the tail.
  Result<std::size_t> readSome(char* buffer, std::size_t max);

  const net::MultipartFileFrame& frame_;
  ProgressReader& reader_;
  Phase phase_ = Phase::Head;
  std::size_t offset_ = 0;  // into head/tail, or into the copy buffer
  std::size_t filled_ = 0;  // bytes of the copy buffer not yet handed out start at offset_
  std::unique_ptr<char[]> copyBuffer_;
  std::optional<Error> pending_;  // a read error held back behind bytes already handed out
};

// Collects a reply body into memory: the upload reply (up to kSuccessLimit bytes; the
// exchange stops past it), or the text of an error status (its first ErrorBody::kLimit bytes;
// the exchange stops there).
class ReplyCollector : public net::BodySink {
 public:
  static constexpr std::size_t kSuccessLimit = 1 << 20;

  bool onHead(const net::ResponseHead& head) override {
    status_ = head.status;
    return true;
  }
  bool onData(std::string_view chunk) override {
    if (status_ && !ServiceClient::isSuccess(*status_)) return errorBody_.append(chunk);
    if (bytes_.size() + chunk.size() > kSuccessLimit) {
      successCut_ = true;
      return false;
    }
    bytes_.append(chunk);
    return true;
  }
  // True when a success reply went past kSuccessLimit and reading stopped there.
  bool successCut() const { return successCut_; }
  const std::string& bytes() const { return bytes_; }
  // The final reply's status once its head arrived, even when its body then failed.
  std::optional<int> status() const { return status_; }
  std::string errorText() const { return errorBody_.text(); }
  // True when a refusal's body went past ErrorBody::kLimit and reading stopped there.
  bool refusalCut() const { return errorBody_.truncated(); }

 private:
  std::optional<int> status_;
  std::string bytes_;
  ErrorBody errorBody_;
  bool successCut_ = false;
};

// Keeps only the status of a reply and reads its body to the end without keeping it: a folder
// file counts as stored on a 2xx status whatever its body does.
class StatusOnly : public net::BodySink {
 public:
  bool onHead(const net::ResponseHead& head) override {
    status_ = head.status;
    return true;
  }
  bool onData(std::string_view) override { return true; }
  std::optional<int> status() const { return status_; }

 private:
  std::optional<int> status_;
};

}  // namespace tamrok
