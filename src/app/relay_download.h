#pragma once
// Where the bytes of one relay download go: the reply body is gathered in one 32 KiB copy
// buffer and written from it into a temporary file beside the destination, with one
// "relay-progress" event per write when the reply declared its length. The temporary file takes the
// destination's place only once the body is complete; on every other way out it is removed and an
// existing destination stays as it was. It does not make the request or phrase the request's own
// errors (download.cpp does).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/error_body.h"
#include "net/http_client.h"
#include "shell/shell.h"
#include "support/file_handle.h"
#include "support/result.h"

namespace tamrok {

// Counts what was written to the destination and reports each write of at least one byte.
class ProgressWriter {
 public:
  ProgressWriter(shell::ShellContext& shell, int fd, std::string errorPath, std::int64_t total,
                 std::string transferID);

  // Writes all of `chunk` (retrying short writes) and reports once.
  Status write(std::string_view chunk);
  std::int64_t written() const { return written_; }

 private:
  shell::ShellContext& shell_;
  int fd_;
  std::string errorPath_;
  std::int64_t total_;  // > 0 to report progress; 0 for a reply of undeclared length
  std::int64_t written_ = 0;
  std::string transferID_;
};

class DownloadSink : public net::BodySink {
 public:
  DownloadSink(shell::ShellContext& shell, std::string transferID, std::string destPath);
  ~DownloadSink() override;
  DownloadSink(const DownloadSink&) = delete;
  DownloadSink& operator=(const DownloadSink&) = delete;

  bool onHead(const net::ResponseHead& head) override;
  bool onData(std::string_view chunk) override;

  // The final reply's status, once its head has arrived.
  std::optional<int> status() const { return status_; }
  // The body of a reply outside 200..299 (its first ErrorBody::kLimit bytes), for the error text.
  std::string errorBody() const { return errorBody_.text(); }
  // A failure of our own side (folders, file creation, a write), already in its final text.
  const std::optional<Error>& localError() const { return localError_; }
  std::int64_t declaredLength() const { return declared_; }
  std::int64_t written() const;

  // Writes what the copy buffer still holds; call once the body has ended.
  Status flush();
  // Closes the temporary file and renames it over the destination.
  Status commit();

 private:
  Status prepareFile(const net::ResponseHead& head);
  void discardTemp();

  shell::ShellContext& shell_;
  std::string transferID_;
  std::string destPath_;
  std::optional<int> status_;
  ErrorBody errorBody_;
  std::optional<Error> localError_;
  std::int64_t declared_ = 0;
  std::string tempPath_;  // empty: no temporary file exists
  FileHandle temp_;
  std::optional<ProgressWriter> writer_;
  static constexpr std::size_t kCopyBufferSize = 32 * 1024;
  std::unique_ptr<char[]> copyBuffer_;  // the one copy buffer of this download
  std::size_t buffered_ = 0;
};

// Makes `dir` and every missing folder above it with mode 0755 (before the umask).
// Errors read "mkdir PATH: reason".
Status makeFolders(const std::string& dir);

}  // namespace tamrok
