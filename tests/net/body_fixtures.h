#pragma once
// Request-body streams and response sinks for the HTTP client tests, each with one behaviour a
// test can pick: collect everything, stop early, fail mid-way.

#include <algorithm>
#include <string>
#include <vector>

#include "net/http_client.h"

namespace tamrok::test {

// Collects the final response; keeps the pieces apart so tests can see the body was streamed.
class CollectingSink : public net::BodySink {
 public:
  bool onHead(const net::ResponseHead& head) override {
    ++heads;
    status = head.status;
    return true;
  }
  bool onData(std::string_view chunk) override {
    pieces.emplace_back(chunk);
    body.append(chunk);
    return true;
  }

  int heads = 0;
  int status = 0;
  std::string body;
  std::vector<std::string> pieces;
};

// Refuses the response at the head, or after the first piece of body.
class StoppingSink : public net::BodySink {
 public:
  explicit StoppingSink(bool atHead) : atHead_(atHead) {}
  bool onHead(const net::ResponseHead&) override { return !atHead_; }
  bool onData(std::string_view) override { return false; }

 private:
  bool atHead_;
};

// Hands out `text` at most `step` bytes per read, then fails with `failure` if one is given.
class PieceStream : public net::BodyStream {
 public:
  PieceStream(std::string text, std::size_t step, std::string failure = {})
      : text_(std::move(text)), step_(step), failure_(std::move(failure)) {}

  Result<std::size_t> read(char* buffer, std::size_t max) override {
    if (offset_ == text_.size() && !failure_.empty()) return Error(failure_);
    const std::size_t n = std::min({max, step_, text_.size() - offset_});
    std::copy_n(text_.data() + offset_, n, buffer);
    offset_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t step_;
  std::string failure_;
  std::size_t offset_ = 0;
};

// Bytes that are easy to check for order and loss: a counting pattern, not one repeated byte.
inline std::string patternBytes(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return out;
}

}  // namespace tamrok::test
