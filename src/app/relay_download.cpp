/*
 * Streams a reply's body into a hidden temporary file and moves it to the destination at the end.
 * onHead() stores the status and, for a 2xx, prepares the folders and the file; onData() fills the
 * copy buffer, which flush() hands to ProgressWriter for writing and progress events. The caller
 * must flush() the last partial buffer and then commit(). A sink destroyed without a successful
 * commit() deletes its temporary file. onHead() and onData() can answer only true or false, so
 * they leave the reason for a local failure in localError_.
 */
#include "app/relay_download.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "support/file_io.h"
#include "support/random_id.h"
#include "support/unfinished_files.h"

namespace tamrok {
namespace {

// "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Returns 0 for a missing, negative, overflowing or partly numeric value such as "12a". Callers
// take 0 as unknown: no progress events and no completeness check.
std::int64_t parseLength(const std::optional<std::string>& value) {
  if (!value) return 0;
  std::int64_t n = 0;
  const char* end = value->data() + value->size();
  auto [ptr, ec] = std::from_chars(value->data(), end, n);
  if (ec != std::errc() || ptr != end || n < 0) return 0;
  return n;
}

json::Value downloadProgressPayload(const std::string& transferID, std::int64_t total,
                                    std::int64_t written) {
  json::Value payload = json::Value::object();
  payload["transfer_id"] = transferID;
  payload["size"] = total;
  payload["bytes_read"] = written;
  // write() calls this only with a total above 0, so the division holds; 32768 of 131072 bytes
  // gives 25.0.
  payload["progress"] = static_cast<double>(written) / static_cast<double>(total) * 100.0;
  return payload;
}

}  // namespace

// Works upwards until a folder exists, then creates downwards: for /a/b/c with only /a present, it
// makes /a/b and then /a/b/c.
Status makeFolders(const std::string& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return Error(systemErrorText("mkdir", dir, ENOTDIR));
  }
  const std::string parent = parentOf(dir);
  // parentOf() returns "/" and "." unchanged, which is where the recursion must stop.
  if (parent != dir) {
    if (Status s = makeFolders(parent); !s) return s;
  }
  if (::mkdir(dir.c_str(), 0755) != 0) {
    // Saved at once, because the stat below may overwrite errno.
    const int err = errno;
    // Made meanwhile by someone else, or "a/." style names: fine when it is a folder now.
    if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return Error(systemErrorText("mkdir", dir, err));
  }
  return {};
}

ProgressWriter::ProgressWriter(shell::ShellContext& shell, int fd, std::string errorPath,
                               std::int64_t total, std::string transferID)
    : shell_(shell),
      fd_(fd),
      errorPath_(std::move(errorPath)),
      total_(total),
      transferID_(std::move(transferID)) {}

Status ProgressWriter::write(std::string_view chunk) {
  std::size_t done = 0;
  // The system may take fewer bytes than offered, so the loop carries on from where it stopped.
  // The total and the event follow once the whole chunk is written.
  while (done < chunk.size()) {
    const ssize_t n = ::write(fd_, chunk.data() + done, chunk.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(systemErrorText("write", errorPath_, errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (done == 0) return {};
  written_ += static_cast<std::int64_t>(done);
  if (total_ > 0) {
    shell_.emitEvent("relay-progress", downloadProgressPayload(transferID_, total_, written_));
  }
  return {};
}

DownloadSink::DownloadSink(shell::ShellContext& shell, std::string transferID, std::string destPath)
    : shell_(shell),
      transferID_(std::move(transferID)),
      destPath_(std::move(destPath)),
      copyBuffer_(std::make_unique<char[]>(kCopyBufferSize)) {}

DownloadSink::~DownloadSink() { discardTemp(); }

std::int64_t DownloadSink::written() const { return writer_ ? writer_->written() : 0; }

bool DownloadSink::onHead(const net::ResponseHead& head) {
  status_ = head.status;
  // Answering true lets the body of a refused request arrive, so onData() can gather it as error
  // text; no folder or file is made for it.
  if (head.status < 200 || head.status > 299) return true;
  if (Status s = prepareFile(head); !s) {
    localError_ = s.takeError();
    return false;
  }
  return true;
}

Status DownloadSink::prepareFile(const net::ResponseHead& head) {
  if (Status s = makeFolders(parentOf(destPath_)); !s) return Error::wrap("mkdir", s.takeError());
  // The rename below would refuse a folder too, but only after the whole body was fetched.
  struct stat info {};
  if (::stat(destPath_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return Error::wrap("failed to create destination file",
                       Error(systemErrorText("open", destPath_, EISDIR)));
  }
  // A hidden name in the destination's own folder, so the final rename never crosses file
  // systems; random so that two downloads to one place do not share it.
  const std::string temp = parentOf(destPath_) + "/.tamrok-" + randomHex(8) + ".part";
  // Listed while it exists, so a termination signal removes it (support/unfinished_files.h).
  FileHandle fd = unfinishedFiles().create(temp, 0666);
  if (!fd.valid()) {
    return Error::wrap("failed to create destination file",
                       Error(systemErrorText("open", destPath_, errno)));
  }
  // Set only once the file exists, so discardTemp() never unlinks something this sink did not
  // create.
  tempPath_ = temp;
  temp_ = std::move(fd);
  declared_ = parseLength(head.header("Content-Length"));
  // The writer borrows the descriptor that temp_ owns, so temp_ has to be in place first. Its
  // errors name the destination, not the hidden file.
  writer_.emplace(shell_, temp_.get(), destPath_, declared_, transferID_);
  return {};
}

bool DownloadSink::onData(std::string_view chunk) {
  if (!status_ || *status_ < 200 || *status_ > 299) return errorBody_.append(chunk);
  // libcurl hands over up to 16 KiB at a time; gathering them into the one 32 KiB copy buffer
  // halves the writes (and the progress events) without holding more file data.
  while (!chunk.empty()) {
    // With 30 KiB buffered and a 16 KiB chunk, 2 KiB fill the buffer and trigger a flush, and the
    // other 14 KiB start the next round.
    const std::size_t n = std::min(chunk.size(), kCopyBufferSize - buffered_);
    std::memcpy(copyBuffer_.get() + buffered_, chunk.data(), n);
    buffered_ += n;
    chunk.remove_prefix(n);
    if (buffered_ == kCopyBufferSize) {
      if (Status s = flush(); !s) {
        localError_ = s.takeError();
        return false;
      }
    }
  }
  return true;
}

Status DownloadSink::flush() {
  // There is no writer after a refused status or a failed prepareFile(), and then nothing needs
  // writing.
  if (buffered_ == 0 || !writer_) return {};
  Status s = writer_->write(std::string_view(copyBuffer_.get(), buffered_));
  buffered_ = 0;
  if (!s) return Error::wrap("failed to save file", s.takeError());
  return {};
}

Status DownloadSink::commit() {
  // Closing can still report a failed write, so it comes before the rename that replaces an
  // existing destination. After a failure here tempPath_ stays set and the destructor cleans up.
  if (temp_.close() != 0) {
    return Error::wrap("failed to save file", Error(systemErrorText("close", destPath_, errno)));
  }
  if (::rename(tempPath_.c_str(), destPath_.c_str()) != 0) {
    return Error::wrap("failed to save file", Error(systemErrorText("rename", destPath_, errno)));
  }
  // Forgotten only after the rename, so that an end of the process before it still removes the
  // file. Clearing the path then leaves the destructor nothing to unlink.
  unfinishedFiles().forget(tempPath_);
  tempPath_.clear();
  return {};
}

void DownloadSink::discardTemp() {
  temp_.reset();
  // Empty after a commit or when no file was made, so a repeated call does nothing.
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    unfinishedFiles().forget(tempPath_);
  }
  tempPath_.clear();
}

}  // namespace tamrok
