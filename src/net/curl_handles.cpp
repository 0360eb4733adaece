#include "net/curl_handles.h"

#include <mutex>

namespace tamrok::net {

void ensureCurlInitialized() {
  static std::once_flag once;
  // Never undone: libcurl's global state must outlive every handle, including ones in statics.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace tamrok::net
