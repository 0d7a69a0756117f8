// RAII owners of libcurl handles: easy handles, header lists, URL handles and the share handle
// that lets one client's requests reuse connections, DNS answers and TLS sessions.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>

#include "common/free_with.hpp"

namespace lumora::net {

// Any thread. Runs curl_global_init once per process.
void ensure_curl_global();

using CurlEasy = CUnique<CURL, curl_easy_cleanup>;

// A header or resolve list; append through curl_slist_append on release()/reset().
class CurlSlist {
 public:
  void append(const std::string& line) {
    curl_slist* next = curl_slist_append(list_.get(), line.c_str());
    if (next) {
      (void)list_.release();
      list_.reset(next);
    }
  }
  curl_slist* get() const { return list_.get(); }

 private:
  CUnique<curl_slist, curl_slist_free_all> list_;
};

using CurlUrl = CUnique<CURLU, curl_url_cleanup>;

using CurlText = CUnique<char, curl_free>;

// Any thread. A new easy handle, or null when libcurl is out of memory.
CurlEasy make_curl_easy();

// Connection cache, DNS cache and TLS sessions shared by the requests of one client, with the
// locks libcurl asks for. Lives as long as the last request of its client.
class CurlShare {
 public:
  CurlShare();
  ~CurlShare();
  CurlShare(const CurlShare&) = delete;
  CurlShare& operator=(const CurlShare&) = delete;

  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);

  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

}  // namespace lumora::net
