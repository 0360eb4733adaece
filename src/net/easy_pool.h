#pragma once
// A pool of idle libcurl easy handles. Each handle keeps its own idle connections, so lending
// one handle to one exchange at a time gives connection reuse without sharing a connection
// cache between threads (which libcurl does not support). It does not configure handles.

#include <cstddef>
#include <mutex>
#include <vector>

#include "net/curl_handles.h"

namespace tamrok::net {

class EasyPool {
 public:
  // At most `maxIdle` handles are kept between exchanges; extra ones are closed on return.
  explicit EasyPool(std::size_t maxIdle) : maxIdle_(maxIdle) {}
  EasyPool(const EasyPool&) = delete;
  EasyPool& operator=(const EasyPool&) = delete;

  // A handle on loan for one exchange; it goes back to the pool when the lease ends.
  class Lease {
   public:
    Lease(EasyPool& pool, EasyHandle handle) : pool_(pool), handle_(std::move(handle)) {}
    ~Lease() {
      if (handle_) pool_.giveBack(std::move(handle_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    CURL* get() const { return handle_.get(); }

   private:
    EasyPool& pool_;
    EasyHandle handle_;
  };

  // The lease holds no handle when libcurl cannot create one.
  Lease acquire();

 private:
  void giveBack(EasyHandle handle);

  const std::size_t maxIdle_;
  std::mutex mutex_;
  std::vector<EasyHandle> idle_;
};

}  // namespace tamrok::net
