// Reading from a URL for scripts: measuring a resource or reading a range of it, over http or
// https only, with the engine's window title as the agent name. The reader thread hands out its
// session so that another thread can cancel the read.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kve::platform {
class UrlReader;
}

namespace kve {

// The session of one read. Cancel may come from any thread, before or during the read; a
// cancelled session stays cancelled, so each read takes a session of its own.
class UrlSession {
 public:
  UrlSession() = default;
  UrlSession(const UrlSession&) = delete;
  UrlSession& operator=(const UrlSession&) = delete;

  void Cancel();
  // Binds the reader that a read uses; a session cancelled already cancels it at once.
  void Attach(std::shared_ptr<platform::UrlReader> reader);

 private:
  std::mutex lock_;
  std::shared_ptr<platform::UrlReader> reader_;
  bool cancelled_ = false;
};

// length 0 measures: *size gets the resource's size (an offset other than 0 gives 3). Otherwise
// reads length bytes at offset into buffer. Codes: 0 ok; 1 the URL did not open (no
// connection, an error status, a certificate refused, a scheme other than http and https);
// 2 a read failed or gave no bytes; 3 fewer bytes than asked; 12 a measuring read failed, or
// the read was cancelled; -1 no session could be made. The session may be null.
std::int32_t ReadUrl(UrlSession* session, void* buffer, std::uint64_t* size, const char* url,
                     std::uint64_t offset, std::uint32_t length);
// The same into out, which grows as bytes arrive (at most length bytes), so that nothing of the
// asked length is taken before the server sends it.
std::int32_t ReadUrlGrowing(UrlSession* session, std::vector<std::uint8_t>& out,
                            std::uint64_t* size, const char* url, std::uint64_t offset,
                            std::uint32_t length);

}  // namespace kve
