#include "app/transfers/download_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/service/service_client.h"
#include "net/content_range.h"
#include "records/events.h"
#include "support/file_io.h"
#include "support/unfinished_files.h"

namespace tamrok {
namespace {

// What "If-Range" can carry: a strong ETag, else the Last-Modified date; "" when neither.
std::string validatorOf(const net::ResponseHead& head) {
  if (auto etag = head.header("ETag"); etag && !etag->empty() && !etag->starts_with("W/")) {
    return *etag;
  }
  return head.header("Last-Modified").value_or("");
}

}  // namespace

ProgressWriter::ProgressWriter(records::PageEventSink& page, int fd, std::string errorPath,
                               std::int64_t total, std::string transferID, std::int64_t already)
    : page_(page),
      fd_(fd),
      errorPath_(std::move(errorPath)),
      total_(total),
      written_(already),
      startedTo_(already),
      transferID_(std::move(transferID)) {}

Status ProgressWriter::write(std::string_view chunk) {
  std::size_t done = 0;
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
  // Starts the disk writes of every 8 MiB as they complete, without waiting for them, so the
  // sync before the final rename has only the tail left to wait for.
  if (written_ - startedTo_ >= kWritebackStep) {
    ::sync_file_range(fd_, startedTo_, written_ - startedTo_, SYNC_FILE_RANGE_WRITE);
    startedTo_ = written_;
  }
  report();
  return {};
}

void ProgressWriter::report() {
  if (total_ > 0) {
    page_.emitEvent(records::DownloadProgress::at(transferID_, total_, written_).event());
  }
}

DownloadSink::DownloadSink(records::PageEventSink& page, std::string transferID,
                           DownloadPlace& place, std::int64_t resumeFrom)
    : page_(page),
      transferID_(std::move(transferID)),
      place_(place),
      destPath_(place.destPath()),
      partial_(place.partial()),
      resumeFrom_(resumeFrom),
      copyBuffer_(std::make_unique<char[]>(kCopyBufferSize)) {}

DownloadSink::~DownloadSink() { closeFile(); }

std::int64_t DownloadSink::written() const { return writer_ ? writer_->written() : 0; }

bool DownloadSink::onHead(const net::ResponseHead& head) {
  status_ = head.status;
  if (head.status == 416) {
    // Nothing left past the partial file's end: when the file is exactly as long as the
    // partial, the partial is the whole file (its last bytes came before a stop in the final
    // sync). Otherwise the range does not exist (the partial file is longer than the file): no
    // body worth reading, the whole file is asked for again.
    const std::optional<std::int64_t> total =
        net::parseUnsatisfiedRange(head.header("Content-Range"));
    if (total && resumeFrom_ > 0 && *total == resumeFrom_) {
      partialComplete_ = true;
      declared_ = *total;
      Result<int> folder = place_.folder(MissingFolders::Fail);
      if (!folder) {
        localError_ = Error::wrap("failed to save file", folder.takeError());
        return false;
      }
      FileHandle kept(
          ::openat(*folder, partial_.dataName().c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
      if (!kept.valid()) {
        localError_ = Error::wrap("failed to save file",
                                  Error(systemErrorText("open", partial_.data, errno)));
        return false;
      }
      file_ = std::move(kept);
      page_.emitEvent(records::DownloadProgress::at(transferID_, *total, *total).event());
      return false;
    }
    restart_ = true;
    return false;
  }
  if (!ServiceClient::isSuccess(head.status)) return true;
  bool append = false;
  if (head.status == 206) {
    const std::optional<net::ContentRange> range =
        net::parseContentRange(head.header("Content-Range"));
    if (range && resumeFrom_ > 0 && range->start == resumeFrom_) {
      append = true;
    } else if (!range || range->start != 0) {
      restart_ = true;
      return false;
    }
  }
  if (Status s = prepareFile(head, append); !s) {
    localError_ = s.takeError();
    return false;
  }
  return !restart_;
}

Status DownloadSink::prepareFile(const net::ResponseHead& head, bool append) {
  // From here on everything happens inside this one open folder, whatever its path turns into.
  Result<int> folder = place_.folder(MissingFolders::Create);
  if (!folder) return folder.takeError();
  // The rename below would refuse a folder too, but only after the whole body was fetched.
  struct stat info {};
  if (::fstatat(*folder, place_.destName().c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode)) {
    return Error::wrap("failed to create destination file",
                       Error(systemErrorText("open", destPath_, EISDIR)));
  }
  // Listed while open, so a termination signal syncs and keeps it (support/unfinished_files.h).
  FileHandle fd = unfinishedFiles().openKeptAt(*folder, partial_.dataName(), partial_.data, 0666);
  if (!fd.valid()) {
    // Locked: another call is writing this transfer to this destination right now.
    if (errno == EWOULDBLOCK) {
      return Error::wrap("failed to create destination file",
                         Error("a download of this transfer to " + destPath_ + " is under way"));
    }
    // The partial file is what failed to open, and what the user may need to look at.
    return Error::wrap("failed to create destination file",
                       Error(systemErrorText("open", partial_.data, errno)));
  }
  file_ = std::move(fd);
  std::int64_t already = 0;
  if (append) {
    struct stat now {};
    if (::fstat(file_.get(), &now) != 0 || now.st_size != resumeFrom_) {
      // Changed since the request was made: the range no longer fits.
      restart_ = true;
      return {};
    }
    already = resumeFrom_;
  } else {
    if (::ftruncate(file_.get(), 0) != 0) {
      return Error::wrap("failed to create destination file",
                         Error(systemErrorText("truncate", destPath_, errno)));
    }
    // The validator of the reply the partial file now comes from, before its first byte.
    writeValidatorAt(*folder, partial_.validatorName(), validatorOf(head));
  }

  const std::int64_t length = net::parseContentLength(head.header("Content-Length"));
  if (append) {
    const std::optional<net::ContentRange> range =
        net::parseContentRange(head.header("Content-Range"));
    declared_ = range && range->total ? *range->total : (length > 0 ? already + length : 0);
  } else if (head.status == 206) {
    const std::optional<net::ContentRange> range =
        net::parseContentRange(head.header("Content-Range"));
    declared_ = range && range->total ? *range->total : length;
  } else {
    declared_ = length;
  }
  writer_.emplace(page_, file_.get(), destPath_, declared_, transferID_, already);
  // A resumed download shows its true share at once, before the first new byte.
  if (already > 0) writer_->report();
  lastWrite_ = std::chrono::steady_clock::now();
  return {};
}

bool DownloadSink::onData(std::string_view chunk) {
  if (!status_ || !ServiceClient::isSuccess(*status_)) return errorBody_.append(chunk);
  received_ += static_cast<std::int64_t>(chunk.size());
  // Every write to the file is 32 KiB (one progress event each) whatever size libcurl hands
  // over: whole 32 KiB slices of its buffer go straight to the file, and smaller pieces are
  // gathered in the one copy buffer first.
  while (!chunk.empty()) {
    if (buffered_ == 0 && chunk.size() >= kCopyBufferSize) {
      if (Status s = writeOut(chunk.substr(0, kCopyBufferSize)); !s) {
        localError_ = s.takeError();
        return false;
      }
      chunk.remove_prefix(kCopyBufferSize);
      continue;
    }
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
  // On a slow link the buffer fills slowly; the page still hears of progress four times a
  // second, and the partial file holds what arrived.
  if (buffered_ > 0 && std::chrono::steady_clock::now() - lastWrite_ >= kReportEvery) {
    if (Status s = flush(); !s) {
      localError_ = s.takeError();
      return false;
    }
  }
  return true;
}

Status DownloadSink::flush() {
  if (buffered_ == 0 || !writer_) return {};
  const std::size_t n = buffered_;
  buffered_ = 0;
  return writeOut(std::string_view(copyBuffer_.get(), n));
}

Status DownloadSink::writeOut(std::string_view bytes) {
  if (!writer_) return {};
  Status s = writer_->write(bytes);
  lastWrite_ = std::chrono::steady_clock::now();
  if (!s) return Error::wrap("failed to save file", s.takeError());
  return {};
}

Status DownloadSink::sync() {
  // On disk before it takes the destination's place: a crash right after the rename must not
  // leave an empty or short file under the final name.
  if (::fdatasync(file_.get()) != 0) {
    return Error::wrap("failed to save file", Error(systemErrorText("sync", destPath_, errno)));
  }
  return {};
}

Status DownloadSink::commit() {
  const auto failed = [this](const char* op) {
    return Error::wrap("failed to save file", Error(systemErrorText(op, destPath_, errno)));
  };
  // The folder the partial file was made in (kept since then, so this is no new lookup).
  Result<int> folder = place_.folder(MissingFolders::Fail);
  if (!folder) return Error::wrap("failed to save file", folder.takeError());
  const std::string& name = place_.destName();
  // A file that is replaced keeps its permission bits; a new one has 0666 less the umask.
  struct stat existing {};
  if (::fstatat(*folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(existing.st_mode)) {
    if (::fchmod(file_.get(), existing.st_mode & 07777) != 0) return failed("chmod");
  }
  unfinishedFiles().forget(partial_.data);
  if (file_.close() != 0) return failed("close");
  if (::renameat(*folder, partial_.dataName().c_str(), *folder, name.c_str()) != 0) {
    return failed("rename");
  }
  ::unlinkat(*folder, partial_.validatorName().c_str(), 0);
  // The rename itself lasts only once the folder's entry is on disk.
  syncFolder(*folder);
  return {};
}

void DownloadSink::discard() {
  closeFile();
  // Removed where it was made; a folder that cannot be reached now holds no partial file of ours.
  if (FileHandle folder = place_.lookUpNow(); folder.valid()) {
    removePartialAt(folder.get(), partial_);
  }
}

void DownloadSink::closeFile() {
  if (!file_.valid()) return;
  // Off the list first: the list must never sync a descriptor number that was reused.
  unfinishedFiles().forget(partial_.data);
  file_.reset();
}

}  // namespace tamrok
