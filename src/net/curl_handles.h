#pragma once
// Owning wrappers for libcurl's handles, so every exit path of the client releases them.
// They only acquire and release; which options a handle carries is decided by the code using it.

#include <curl/curl.h>

#include <memory>
#include <string>

namespace tamrok::net {

// libcurl's process-wide set-up must run once before any handle exists and is not thread-safe
// itself, so every constructor of a handle goes through this.
void ensureCurlInitialized();

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ShareDeleter {
  void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;

struct UrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Strings that libcurl allocates (curl_url_get) and that must go back through curl_free.
struct CurlFreeDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlFreeDeleter>;

// A curl_slist of header lines. Owns the list; libcurl only borrows it during a transfer, so
// it must outlive curl_easy_perform.
class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;

  // False when libcurl could not allocate the line; the list keeps its earlier lines.
  bool append(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
    if (grown == nullptr) return false;
    list_.release();
    list_.reset(grown);
    return true;
  }
  curl_slist* get() const { return list_.get(); }

 private:
  struct Deleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  std::unique_ptr<curl_slist, Deleter> list_;
};

}  // namespace tamrok::net
