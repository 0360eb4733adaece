#include "app/transfers/upload_body.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "json/writer.h"
#include "records/events.h"
#include "support/file_io.h"

namespace tamrok {

Result<std::string> peerMessageText(const json::Value& payload) {
  Result<std::string> text = json::writeCompact(payload);
  if (text) return text;
  // Only a string that is not UTF-8 makes the writer fail: write again with U+FFFD in place of
  // each invalid byte, then through the writer once more for its own escaping.
  json::Value mended;
  try {
    mended =
        json::Value::parse(payload.dump(-1, ' ', false, json::Value::error_handler_t::replace));
  } catch (const nlohmann::json::exception&) {
    return text;
  }
  return json::writeCompact(mended);
}

ProgressReader::ProgressReader(PeerChannel& peers, records::PageEventSink& page, FileHandle src,
                               std::string srcPath, std::int64_t total, std::string transferID,
                               std::string filename, std::string recipientID)
    : peers_(peers),
      page_(page),
      src_(std::move(src)),
      srcPath_(std::move(srcPath)),
      total_(total),
      transferID_(std::move(transferID)),
      filename_(std::move(filename)),
      recipientID_(std::move(recipientID)) {}

Result<std::size_t> ProgressReader::read(char* buffer, std::size_t max) {
  ssize_t n;
  do {
    n = ::read(src_.get(), buffer, max);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Error(systemErrorText("read", srcPath_, errno));
  if (n > 0) {
    written_ += n;
    held_.push_back(written_);
  } else {
    endHeld_ = true;
  }
  return static_cast<std::size_t>(n);
}

void ProgressReader::reportHeld() {
  // The page gets every read's report; the recipient gets what the PeerReportSender lets through.
  for (std::int64_t count : held_) {
    page_.emitEvent(records::UploadProgress::at(transferID_, filename_, total_, count).event());
    if (peers_.hasClient()) peerReports_.report(count, total_);
  }
  held_.clear();
  if (endHeld_) {
    endHeld_ = false;
    peerReports_.finish();  // a report held back for the recipient goes to the recipient now
  }
}

void ProgressReader::sendToPeer(std::int64_t written) {
  // A name that is not UTF-8 reaches the peer with U+FFFD in place of its bad bytes; if writing
  // failed all the same, only the peer's copy is skipped.
  Result<std::string> text = peerMessageText(
      records::toJson(records::UploadProgress::at(transferID_, filename_, total_, written)));
  if (text) {
    peers_.send(realtime::Message{"relay-upload-progress", peers_.userID(), recipientID_,
                                  std::move(*text)});
  }
}

MultipartUploadBody::MultipartUploadBody(const net::MultipartFileFrame& frame,
                                         ProgressReader& reader)
    : frame_(frame), reader_(reader), copyBuffer_(std::make_unique<char[]>(kRelayCopyBufferSize)) {}

std::size_t MultipartUploadBody::copyOut(const std::string& text, char* buffer, std::size_t max) {
  const std::size_t n = std::min(max, text.size() - offset_);
  std::memcpy(buffer, text.data() + offset_, n);
  offset_ += n;
  return n;
}

Result<std::size_t> MultipartUploadBody::read(char* buffer, std::size_t max) {
  // libcurl is back for more: what it was given before has gone to the connection.
  reader_.reportHeld();
  // Fills as much of libcurl's buffer as it offers (each chunk on the wire then carries up to
  // its 64 KiB), while the file itself is still read 32 KiB at a time, one report per read.
  std::size_t total = 0;
  while (total < max && phase_ != Phase::Done) {
    Result<std::size_t> n = readSome(buffer + total, max - total);
    if (!n) {
      // Bytes already placed go out first; the error ends the body on the next call.
      if (total > 0) {
        pending_ = n.takeError();
        return total;
      }
      return n;
    }
    total += *n;
  }
  return total;
}

Result<std::size_t> MultipartUploadBody::readSome(char* buffer, std::size_t max) {
  if (pending_) return Error(*pending_);
  switch (phase_) {
    case Phase::Head: {
      const std::size_t n = copyOut(frame_.head(), buffer, max);
      if (offset_ == frame_.head().size()) {
        phase_ = Phase::File;
        offset_ = 0;
      }
      return n;
    }
    case Phase::File: {
      if (filled_ == 0 && max >= kRelayCopyBufferSize) {
        // Room for a whole read: straight into libcurl's buffer, saving a copy of every byte.
        Result<std::size_t> got = reader_.read(buffer, kRelayCopyBufferSize);
        if (!got) return got.takeError();
        if (*got == 0) {
          phase_ = Phase::Tail;
          offset_ = 0;
        }
        return got;
      }
      if (filled_ == 0) {
        Result<std::size_t> got = reader_.read(copyBuffer_.get(), kRelayCopyBufferSize);
        if (!got) return got.takeError();
        if (*got == 0) {
          phase_ = Phase::Tail;
          offset_ = 0;
          return std::size_t{0};
        }
        filled_ = *got;
        offset_ = 0;
      }
      const std::size_t n = std::min(max, filled_);
      std::memcpy(buffer, copyBuffer_.get() + offset_, n);
      offset_ += n;
      filled_ -= n;
      return n;
    }
    case Phase::Tail: {
      const std::size_t n = copyOut(frame_.tail(), buffer, max);
      if (offset_ == frame_.tail().size()) phase_ = Phase::Done;
      return n;
    }
    case Phase::Done:
      break;
  }
  return std::size_t{0};
}

}  // namespace tamrok
