// Reading a resource from the web over http or https, with TLS certificates checked. One reader
// is one session: its transfers run on the calling thread, and any other thread may cancel them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kve::platform {

enum class UrlStatus {
  kOk,
  kRefusedScheme,  // the URL is not http:// or https://; nothing was sent
  kNoSession,      // the transfer machinery could not be set up
  kOpenFailed,     // no connection, TLS refused, or the server answered with an error status
  kReadFailed,     // the connection broke off during the body
  kCancelled,
};

// True when the URL starts with "http://" or "https://" (letters in any case).
bool IsWebUrl(std::string_view url);

class UrlReader {
 public:
  explicit UrlReader(std::string agent) : agent_(std::move(agent)) {}
  UrlReader(const UrlReader&) = delete;
  UrlReader& operator=(const UrlReader&) = delete;

  // Ends the running transfer (within about a second) and every later one with kCancelled.
  // Safe from any thread.
  void Cancel() { cancelled_.store(true); }
  bool cancelled() const { return cancelled_.load(); }

  // Reads the whole body, bypassing caches, and counts its bytes.
  UrlStatus Measure(std::string_view url, std::uint64_t* size);
  // Reads up to length bytes of the body from offset on into buffer (a server that ignores the
  // range request is read from its start and the bytes before the offset are skipped); count
  // gets the bytes stored, which may be fewer at the end of the body.
  UrlStatus ReadRange(std::string_view url, std::uint64_t offset, void* buffer, std::size_t length,
                      std::size_t* count);

  // The state of one transfer; its callbacks live in the implementation.
  struct Transfer;

 private:
  UrlStatus Run(std::string_view url, std::uint64_t offset, std::size_t length, Transfer& transfer);

  std::string agent_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace kve::platform
