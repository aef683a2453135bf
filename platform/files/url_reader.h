// Reading a resource from the web over http or https, with TLS certificates checked. One reader
// is one session: its transfers run on the calling thread, and any other thread may cancel them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// What keeps a hostile or broken server from holding a read for ever. A read also ends, as
// cancelled, once the process has been asked to quit (platform/system/quit_signal.h).
struct UrlLimits {
  std::uint64_t connect_timeout_ms = 30000;
  // A transfer slower than one byte a second for this long has stalled and fails.
  std::uint64_t stall_seconds = 30;
  // Measuring takes the length the server states; without one it counts the body up to here
  // and reports the cap.
  std::uint64_t measure_cap = 0xFFFFFFFF;
};

class UrlReader {
 public:
  // Control characters are taken out of the agent name: it goes into a request header.
  explicit UrlReader(std::string agent, UrlLimits limits = {});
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
  // The same into out, which grows as bytes arrive (never past length).
  UrlStatus ReadRange(std::string_view url, std::uint64_t offset, std::size_t length,
                      std::vector<std::uint8_t>& out);

  // The state of one transfer; its callbacks live in the implementation.
  struct Transfer;

 private:
  UrlStatus Run(std::string_view url, std::uint64_t offset, std::size_t length, Transfer& transfer);

  std::string agent_;
  UrlLimits limits_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace kve::platform
