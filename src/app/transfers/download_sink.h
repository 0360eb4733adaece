#pragma once
// Where the bytes of one relay download go: the reply body is gathered in one 32 KiB copy
// buffer and appended from it to the partial file beside the destination (partial_file.h),
// made and renamed only inside the destination's open folder (download_place.h),
// with a "relay-progress" event per write (and at least every 250 ms while bytes arrive) when
// the total length is known. A reply to a ranged request that continues the partial file is
// appended to it; any other success reply starts the partial file over. The partial file takes
// the destination's place only once the body is complete; on every other way out it stays as
// the resume point, unless the caller discards it. It does not make the request, choose the
// range or phrase the request's own errors (downloads.cpp does).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/service/error_body.h"
#include "app/transfers/download_place.h"
#include "net/http_client.h"
#include "records/page_event.h"
#include "support/file_handle.h"
#include "support/result.h"

namespace tamrok {

// Counts what was written to the destination and reports each write of at least one byte.
class ProgressWriter {
 public:
  // `already`: bytes the partial file held before this reply (counted in every report).
  ProgressWriter(records::PageEventSink& page, int fd, std::string errorPath, std::int64_t total,
                 std::string transferID, std::int64_t already = 0);

  // Writes all of `chunk` (retrying short writes) and reports once.
  Status write(std::string_view chunk);
  // Reports the count as it stands (the first event of a resumed download).
  void report();
  std::int64_t written() const { return written_; }

 private:
  records::PageEventSink& page_;
  int fd_;
  std::string errorPath_;
  std::int64_t total_;  // > 0 to report progress; 0 for a reply of unknown length
  std::int64_t written_ = 0;
  std::int64_t startedTo_ = 0;  // disk writes were started for the file up to here
  std::string transferID_;
  static constexpr std::int64_t kWritebackStep = 8 << 20;
};

class DownloadSink : public net::BodySink {
 public:
  // `resumeFrom`: the partial file's size that the request asked to continue from ("Range"),
  // 0 when the request asked for the whole file.
  // `place` outlives the sink.
  DownloadSink(records::PageEventSink& page, std::string transferID, DownloadPlace& place,
               std::int64_t resumeFrom);
  ~DownloadSink() override;
  DownloadSink(const DownloadSink&) = delete;
  DownloadSink& operator=(const DownloadSink&) = delete;

  bool onHead(const net::ResponseHead& head) override;
  bool onData(std::string_view chunk) override;

  // The final reply's status, once its head has arrived.
  std::optional<int> status() const { return status_; }
  // The body of a reply outside 200..299 (its first ErrorBody::kLimit bytes), for the error text.
  std::string errorBody() const { return errorBody_.text(); }
  // A failure of our own side (folders, file creation, a write), already in its final text;
  // "destination outside the chosen folder" when the way to the destination led outside.
  const std::optional<Error>& localError() const { return localError_; }
  // True when the reply cannot continue the partial file (416, or a range that does not start
  // where it ends): the caller asks again for the whole file. Nothing was written.
  bool restartNeeded() const { return restart_; }
  // True when the service answered 416 because the partial file already holds the whole file
  // (its "bytes */N" equals the partial's size): commit() then puts the kept file in place.
  bool partialComplete() const { return partialComplete_; }
  // The total length: declared by the reply, or known from its Content-Range; 0 if unknown.
  std::int64_t declaredLength() const { return declared_; }
  // Bytes in the partial file that belong to this download, resumed ones included.
  std::int64_t written() const;
  // Bytes this reply delivered (what the network carried, not what was resumed).
  std::int64_t received() const { return received_; }

  // Writes what the copy buffer still holds; call once the body has ended or broken off.
  Status flush();
  // Syncs the partial file to disk; after this only the rename is left, and a stop here keeps
  // a complete partial file (a later 416 puts it in place).
  Status sync();
  // Gives the synced partial file the permission bits of the file it replaces, renames it over
  // the destination inside the same open folder and syncs that folder; the validator goes.
  Status commit();
  // Closes and removes the partial file and its validator.
  void discard();

 private:
  Status prepareFile(const net::ResponseHead& head, bool append);
  // One write of the file (with its progress event); phrased as the download's own error.
  Status writeOut(std::string_view bytes);
  void closeFile();

  records::PageEventSink& page_;
  std::string transferID_;
  DownloadPlace& place_;
  const std::string& destPath_;  // place_'s, as the user knows it: for error texts
  const PartialPaths& partial_;  // place_'s
  std::int64_t resumeFrom_;
  std::optional<int> status_;
  ErrorBody errorBody_;
  std::optional<Error> localError_;
  bool restart_ = false;
  bool partialComplete_ = false;
  std::int64_t declared_ = 0;
  std::int64_t received_ = 0;
  FileHandle file_;
  std::optional<ProgressWriter> writer_;
  static constexpr std::size_t kCopyBufferSize = 32 * 1024;
  static constexpr std::chrono::milliseconds kReportEvery{250};
  std::unique_ptr<char[]> copyBuffer_;  // the one copy buffer of this download
  std::size_t buffered_ = 0;
  std::chrono::steady_clock::time_point lastWrite_;
};

}  // namespace tamrok
