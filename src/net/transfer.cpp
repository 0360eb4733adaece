#include "net/transfer.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "net/ascii.h"
#include "net/curl_handles.h"
#include "net/redirect_policy.h"

namespace tamrok::net {
namespace {

// A value may hold anything except the bytes that would end the line and start a new header.
bool isValidHeaderValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string_view trimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Everything a running transfer's callbacks touch, in one place.
class TransferState {
 public:
  TransferState(const FinalCheck& isFinal, BodySink* sink, BodyStream* upload,
                const std::atomic<bool>* stop)
      : isFinal_(isFinal), sink_(sink), upload_(upload), stop_(stop) {}

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    return static_cast<TransferState*>(self)->header(std::string_view(data, size * count));
  }
  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    return static_cast<TransferState*>(self)->body(std::string_view(data, size * count));
  }
  static size_t onRead(char* buffer, size_t size, size_t count, void* self) {
    return static_cast<TransferState*>(self)->read(buffer, size * count);
  }
  // libcurl calls this often while bytes move and about once a second while they do not, so a
  // stop takes effect even on a stalled connection.
  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<TransferState*>(self)->stopRequested() ? 1 : 0;
  }
  bool stopRequested() {
    if (stop_ == nullptr || !stop_->load(std::memory_order_relaxed)) return false;
    stopped_ = true;
    return true;
  }

  Result<TransferOutcome> finish(CURLcode code, const char* errorBuffer) {
    if (stopped_) return Error("stopped");
    if (readerStopped_) return Error("the response reader stopped the transfer");
    if (uploadError_) return std::move(*uploadError_);
    if (code == CURLE_OPERATION_TIMEDOUT) return Error("time limit exceeded");
    if (code != CURLE_OK) {
      std::string text = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      return Error(toLowerAscii(std::move(text)));
    }
    if (!headComplete_) return Error("no response");
    return TransferOutcome{std::move(head_), final_};
  }

 private:
  size_t header(std::string_view line) {
    const size_t consumed = line.size();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      startHead(line);
      return consumed;
    }
    // Lines after a complete head are trailers of a chunked body; the head is already out.
    if (!inHead_) return consumed;
    if (line.empty()) return endHead() ? consumed : 0;
    if ((line.front() == ' ' || line.front() == '\t') && !head_.headers.empty()) {
      head_.headers.back().value += ' ';
      head_.headers.back().value += trimSpaces(line);
      return consumed;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return consumed;
    head_.headers.push_back(Header{std::string(trimSpaces(line.substr(0, colon))),
                                   std::string(trimSpaces(line.substr(colon + 1)))});
    return consumed;
  }

  void startHead(std::string_view statusLine) {
    head_ = ResponseHead{};
    inHead_ = true;
    headComplete_ = false;
    const size_t space = statusLine.find(' ');
    if (space == std::string_view::npos) return;
    std::string_view code = statusLine.substr(space + 1);
    std::from_chars(code.data(), code.data() + code.size(), head_.status);
  }

  // False stops the transfer: the sink refused the head.
  bool endHead() {
    inHead_ = false;
    // Interim answers (100 Continue, 103 Early Hints) precede the real one on the same request.
    if (head_.status >= 100 && head_.status < 200) return true;
    headComplete_ = true;
    final_ = isFinal_(head_);
    if (final_ && sink_ != nullptr && !sink_->onHead(head_)) {
      readerStopped_ = true;
      return false;
    }
    return true;
  }

  size_t body(std::string_view chunk) {
    if (stopRequested()) return 0;
    if (!final_ || sink_ == nullptr) return chunk.size();
    if (!sink_->onData(chunk)) {
      readerStopped_ = true;
      return 0;
    }
    return chunk.size();
  }

  size_t read(char* buffer, size_t max) {
    if (stopRequested()) return CURL_READFUNC_ABORT;
    Result<std::size_t> got = upload_->read(buffer, max);
    if (!got) {
      uploadError_ = got.takeError();
      return CURL_READFUNC_ABORT;
    }
    if (*got > max) {
      uploadError_ = Error("request body stream returned more bytes than asked for");
      return CURL_READFUNC_ABORT;
    }
    return *got;
  }

  const FinalCheck& isFinal_;
  BodySink* sink_;
  BodyStream* upload_;
  ResponseHead head_;
  bool inHead_ = false;
  bool headComplete_ = false;
  bool final_ = false;
  bool readerStopped_ = false;
  std::optional<Error> uploadError_;
  const std::atomic<bool>* stop_;
  bool stopped_ = false;
};

Status buildHeaderLines(const TransferRequest& request, bool sendsBody, HeaderList& lines) {
  // libcurl would otherwise wait up to a second for "100 Continue" before a large or chunked body.
  if (!lines.append("Expect:")) return Error("out of memory");
  bool hasContentType = false;
  for (const Header& header : *request.headers) {
    if (!isHttpToken(header.name)) {
      return Error("invalid header field name " + quoted(header.name));
    }
    if (!isValidHeaderValue(header.value)) {
      return Error("invalid header field value for " + quoted(header.name));
    }
    hasContentType = hasContentType || equalsIgnoreCase(header.name, "Content-Type");
    // "Name:" with nothing after it tells libcurl to remove the header; "Name;" sends it empty.
    std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    if (!lines.append(line)) return Error("out of memory");
  }
  // libcurl labels every POST body as a form unless told otherwise; only the caller names types.
  if (sendsBody && !hasContentType && !lines.append("Content-Type:")) return Error("out of memory");
  return {};
}

}  // namespace

Result<TransferOutcome> performTransfer(CURL* easy, const TransferRequest& request,
                                        const FinalCheck& isFinal, BodySink* sink) {
  const RequestBody* body = request.body;
  BodyStream* upload = body != nullptr ? body->stream : nullptr;
  const bool hasBodyBytes = body != nullptr && (upload != nullptr || !body->bytes.empty());
  const bool isHead = request.method == "HEAD";
  // Every method except GET and HEAD states its body length, even when it is zero, because
  // servers commonly refuse a POST or PUT without Content-Length.
  const bool sendsBody = !isHead && (request.method != "GET" || hasBodyBytes);

  HeaderList lines;
  if (Status built = buildHeaderLines(request, sendsBody, lines); !built) return built.takeError();

  curl_easy_reset(easy);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  TransferState state(isFinal, sink, upload, request.stop);
  const std::string url(request.url);
  const std::string method(request.method);
  const long timeLimitMs = std::max<long>(1, static_cast<long>(request.timeLimit.count()));

  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_SHARE, request.share);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeLimitMs);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, lines.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TransferState::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TransferState::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
  if (request.bulk) {
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBulkReceiveBufferSize);
    if (upload != nullptr) curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kBulkUploadBufferSize);
  }
  if (request.stop != nullptr) {
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &TransferState::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
  }

  if (isHead) {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (!sendsBody) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    if (upload != nullptr) {
      curl_easy_setopt(easy, CURLOPT_READFUNCTION, &TransferState::onRead);
      curl_easy_setopt(easy, CURLOPT_READDATA, &state);
      // Without a size libcurl sends the body chunked.
      if (body->streamLength) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(*body->streamLength));
      }
    } else {
      static const std::string kNoBytes;
      const std::string& bytes = body != nullptr ? body->bytes : kNoBytes;
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bytes.data());
    }
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  const CURLcode code = curl_easy_perform(easy);
  // The handle outlives this frame in a pool; the reset drops every pointer into it but keeps
  // the idle connection for the next request.
  curl_easy_reset(easy);
  return state.finish(code, errorBuffer);
}

}  // namespace tamrok::net
