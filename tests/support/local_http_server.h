// A small HTTP/1.1 server on 127.0.0.1 for tests of the URL reader. It serves one body under
// several paths, each with its own behaviour, one connection at a time:
//   /data      the body, honouring "Range: bytes=a-b" with 206
//   /norange   the body with 200, ignoring any range
//   /missing   404
//   /redirect  302 to file:///etc/hostname
//   /stall     headers announcing the body, a few bytes, then nothing until the client
//              leaves or the server stops
//   /endless   a body without a stated length that never ends
//   /echo      the request itself as the body
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace kve::testing {

class LocalHttpServer {
 public:
  explicit LocalHttpServer(std::string body);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path) const;
  // True once /stall has sent its first bytes.
  bool stalled() const { return stalled_.load(); }

 private:
  void Serve();
  void Answer(int connection);

  std::string body_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> stalled_{false};
  std::thread thread_;
};

}  // namespace kve::testing
