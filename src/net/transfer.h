#pragma once
// One request and its answer on one libcurl easy handle: sets the method, headers and body,
// collects the answer's head, and routes its body either to the caller's sink or nowhere.
// It does not follow redirects, pick which headers to send, or phrase the client's error texts;
// HttpClient does, hop by hop.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace tamrok::net {

struct TransferRequest {
  std::string_view method;
  std::string_view url;
  const Headers* headers = nullptr;
  const RequestBody* body = nullptr;  // nullptr: the request has no body at all
  std::chrono::milliseconds timeLimit{0};
  CURLSH* share = nullptr;
  const std::atomic<bool>* stop = nullptr;  // true: end the transfer ("stopped")
  bool bulk = false;                        // a file's bytes: large buffers (below)
};

// Buffers of a bulk exchange. libcurl's defaults (16 KiB reads, 64 KiB upload buffer) cost a
// callback and a system call per few KiB, and a streamed body of unknown length goes out as one
// chunk per upload buffer: a receiver that parses chunked bodies pays per chunk, which at 64 KiB
// was a fifth more of the service's CPU per GiB than the same body sent with a length.
inline constexpr long kBulkUploadBufferSize = 1 << 20;
inline constexpr long kBulkReceiveBufferSize = 512 * 1024;

// Asked once the answer's head is complete: true when this answer is the final one (its head and
// body go to the sink), false when the caller will follow it (its body is dropped).
using FinalCheck = std::function<bool(const ResponseHead&)>;

struct TransferOutcome {
  ResponseHead head;
  bool final = false;
};

// The handle is reset first, so it may carry options from an earlier transfer; its idle
// connections survive the reset and are reused. Errors carry a short lower-case cause only.
Result<TransferOutcome> performTransfer(CURL* easy, const TransferRequest& request,
                                        const FinalCheck& isFinal, BodySink* sink);

}  // namespace tamrok::net
