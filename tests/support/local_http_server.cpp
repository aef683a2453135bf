/*
 * Runs a loopback HTTP server on a background thread, so a test can fetch from it while its own
 * thread goes on. The constructor opens the listening socket and then starts Serve, which accepts
 * one connection after another and hands each to Answer. Answer reads a request up to its blank
 * line, picks the behaviour from the path and sends the reply, after which Serve closes the
 * connection. The waiting loops poll in short slices and watch the atomic stop_, which the
 * destructor sets before it joins the thread.
 */
#include "tests/support/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace kve::testing {
namespace {

bool SendAll(int connection, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a client that has
    // left into an error return instead of a SIGPIPE that would kill the test process.
    ssize_t n = send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// extra must consist of complete header lines, each with its own line end, because the blank line
// that closes the header follows directly.
std::string Header(int status, const char* reason, std::size_t length,
                   const std::string& extra = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n" + extra +
         "\r\n";
}

}  // namespace

LocalHttpServer::LocalHttpServer(std::string body) : body_(std::move(body)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port in address is left at 0, so the system picks a free one and parallel tests do not
  // collide; getsockname then reports which it was.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // Started last, since Serve uses the listening socket at once.
  thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  stop_ = true;
  // The thread still polls and accepts on listener_, so it must have ended before the socket is
  // closed.
  thread_.join();
  close(listener_);
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalHttpServer::Serve() {
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 20) <= 0) continue;
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Answer(connection);
    close(connection);
  }
}

void LocalHttpServer::Answer(int connection) {
  std::string request;
  char chunk[1024];
  // A loaded machine can take seconds between a client's connect and its request: wait for it
  // until the server stops, polling in short slices so that stopping is not held up.
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd waiting{connection, POLLIN, 0};
    const int ready = poll(&waiting, 1, 50);
    if (ready < 0 || stop_) return;
    if (ready == 0) continue;
    ssize_t n = recv(connection, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    request.append(chunk, static_cast<std::size_t>(n));
  }
  // In "GET /data HTTP/1.1" the path starts at 4 and the next space is at 9, which gives 5
  // characters.
  std::size_t path_start = request.find(' ') + 1;
  std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);

  if (path == "/data") {
    std::size_t range = request.find("Range: bytes=");
    unsigned long long first = 0, last = 0;
    if (range != std::string::npos &&
        std::sscanf(request.c_str() + range, "Range: bytes=%llu-%llu", &first, &last) == 2 &&
        first < body_.size()) {
      // An end beyond the body is cut to its last byte. For a 100-byte body, 90-200 becomes 90-99:
      // 10 bytes, announced as "bytes 90-99/100".
      if (last >= body_.size()) last = body_.size() - 1;
      std::string part = body_.substr(first, last - first + 1);
      SendAll(connection,
              Header(206, "Partial Content", part.size(),
                     "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) +
                         "/" + std::to_string(body_.size()) + "\r\n") +
                  part);
    } else if (range != std::string::npos && first >= body_.size()) {
      SendAll(connection, Header(416, "Range Not Satisfiable", 0));
    } else {
      SendAll(connection, Header(200, "OK", body_.size()) + body_);
    }
  } else if (path == "/norange") {
    SendAll(connection, Header(200, "OK", body_.size()) + body_);
  } else if (path == "/redirect") {
    SendAll(connection, Header(302, "Found", 0, "Location: file:///etc/hostname\r\n"));
  } else if (path == "/stall") {
    // The header announces the full length, so the client goes on waiting for the rest.
    SendAll(connection, Header(200, "OK", body_.size()) + body_.substr(0, 10));
    stalled_ = true;
    // Hold the connection open until the client goes away.
    while (!stop_) {
      pollfd waiting{connection, POLLIN, 0};
      if (poll(&waiting, 1, 10) > 0 && recv(connection, chunk, sizeof chunk, 0) <= 0) break;
    }
  } else if (path == "/endless") {
    // No length: the body runs until the client leaves.
    SendAll(connection, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    const std::string block(65536, 'x');
    while (!stop_ && SendAll(connection, block)) {
    }
  } else if (path == "/echo") {
    SendAll(connection, Header(200, "OK", request.size()) + request);
  } else {
    SendAll(connection, Header(404, "Not Found", 0));
  }
}

}  // namespace kve::testing
