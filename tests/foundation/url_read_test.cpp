/*
 * Checks reading and measuring over HTTP through ReadUrl and the platform::UrlReader class, using
 * servers on the loopback address. Most tests serve Body() from a LocalHttpServer, whose paths
 * select a behaviour such as stalling or redirecting, and compare the bytes with the same slice of
 * Body(). The ReadUrl tests expect 0 for success, 1 when nothing could be opened, 3 for a range
 * past the end and 12 after a cancel. The UrlReader tests pass ShortLimits so that time-outs come
 * quickly. Two tests bring their own server: a bare socket that never accepts, and an openssl
 * child process.
 */
#include "foundation/files/url_read.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/url_reader.h"
#include "platform/system/time.h"
#include "tests/support/local_http_server.h"
#include "tests/support/temp_folder.h"

namespace kve {
namespace {

std::string Body() {
  std::string body(1000, '\0');
  // The pattern repeats every 23 bytes, so a range taken from a slightly wrong offset differs:
  // byte 0 is 'A', byte 100 is 'I' (100 % 23 = 8).
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('A' + i % 23);
  return body;
}

TEST(ReadUrl, MeasuresAndReadsRanges) {
  std::string body = Body();
  testing::LocalHttpServer server(body);
  std::uint64_t size = 0;
  // A null buffer with offset 0 and length 0 asks for the size only; the same call with offset 5
  // gives 3.
  ASSERT_EQ(ReadUrl(nullptr, nullptr, &size, server.Url("/data").c_str(), 0, 0), 0);
  EXPECT_EQ(size, 1000u);
  EXPECT_EQ(ReadUrl(nullptr, nullptr, &size, server.Url("/data").c_str(), 5, 0), 3);

  struct Case {
    const char* path;
    std::uint64_t offset;
    std::uint32_t length;
    std::int32_t code;
    std::uint64_t got;
  } cases[] = {
      {"/data", 100, 50, 0, 50},    {"/data", 0, 1000, 0, 1000},
      {"/norange", 300, 40, 0, 40},  // a server that ignores the range
      {"/data", 990, 50, 3, 10},    {"/norange", 990, 50, 3, 10},
      {"/missing", 0, 10, 1, 0},
  };
  // A short range still delivers what exists: from 990 only 10 of the 50 bytes remain, so the code
  // is 3 and got is 10.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.offset));
    std::string buffer(c.length, '\0');
    std::uint64_t got = 0;
    ASSERT_EQ(ReadUrl(nullptr, buffer.data(), &got, server.Url(c.path).c_str(), c.offset, c.length),
              c.code);
    ASSERT_EQ(got, c.got);
    EXPECT_EQ(buffer.substr(0, got), body.substr(c.offset, got));
  }
}

TEST(ReadUrl, OnlyWebSchemesAreRead) {
  testing::LocalHttpServer server(Body());
  std::uint64_t size = 0;
  char buffer[16];
  for (const char* url :
       {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://x/", "", "http:"}) {
    EXPECT_EQ(ReadUrl(nullptr, nullptr, &size, url, 0, 0), 1) << url;
  }
  EXPECT_FALSE(platform::IsWebUrl("file:///etc/hostname"));
  // The scheme is matched without regard to case.
  EXPECT_TRUE(platform::IsWebUrl("HTTPS://example.org/"));
  // A redirect to another scheme is not followed.
  EXPECT_EQ(ReadUrl(nullptr, buffer, &size, server.Url("/redirect").c_str(), 0, 16), 1);
  EXPECT_EQ(ReadUrl(nullptr, nullptr, &size, server.Url("/redirect").c_str(), 0, 0), 1);
}

TEST(ReadUrl, AnotherThreadCancelsTheRead) {
  testing::LocalHttpServer server(Body());
  UrlSession session;
  std::int32_t code = 0;
  // The thread writes code and the test reads it only after join(), so it needs no atomic.
  std::thread reader([&] {
    std::string buffer(500, '\0');
    std::uint64_t got = 0;
    code = ReadUrl(&session, buffer.data(), &got, server.Url("/stall").c_str(), 0, 500);
  });
  while (!server.stalled()) platform::SleepMilliseconds(5);
  // The wait for stalled() puts this cancel into a read that is already under way; the session
  // below covers a cancel that comes first.
  session.Cancel();
  reader.join();
  EXPECT_EQ(code, 12);

  // A session cancelled before its read starts ends the read at once.
  UrlSession early;
  // The cancel stays with the session: starting a read does not clear it.
  early.Cancel();
  std::uint64_t size = 0;
  EXPECT_EQ(ReadUrl(&early, nullptr, &size, server.Url("/data").c_str(), 0, 0), 12);
}

// Short limits, so that each way a server can hold a read shows within a second or two.
platform::UrlLimits ShortLimits() {
  // Fields not set here keep their defaults.
  platform::UrlLimits limits;
  limits.connect_timeout_ms = 500;
  limits.stall_seconds = 1;
  limits.measure_cap = 1 << 20;
  return limits;
}

TEST(UrlReader, AServerThatHoldsTheReadDoesNotHoldItForEver) {
  testing::LocalHttpServer server(Body());
  platform::UrlReader reader("KVE", ShortLimits());
  // Headers, ten bytes, then nothing: the read stalls and fails; measuring takes the stated
  // length without waiting for the body.
  std::string buffer(500, '\0');
  std::size_t count = 0;
  // Ten of the 500 bytes arrive, then one silent second ends the read. The count still reports the
  // partial data.
  EXPECT_EQ(reader.ReadRange(server.Url("/stall"), 0, buffer.data(), buffer.size(), &count),
            platform::UrlStatus::kReadFailed);
  EXPECT_EQ(count, 10u);
  std::uint64_t size = 0;
  ASSERT_EQ(reader.Measure(server.Url("/stall"), &size), platform::UrlStatus::kOk);
  EXPECT_EQ(size, 1000u);
  // A body without a length that never ends is counted up to the cap.
  ASSERT_EQ(reader.Measure(server.Url("/endless"), &size), platform::UrlStatus::kOk);
  EXPECT_EQ(size, 1u << 20);
  // A growing read takes only what arrives.
  std::vector<std::uint8_t> grown;
  // Asks for 268,435,455 bytes where 10 remain. The status is kOk, and the vector ends up with
  // just those 10.
  EXPECT_EQ(reader.ReadRange(server.Url("/data"), 990, 0xFFFFFFF, grown), platform::UrlStatus::kOk);
  EXPECT_EQ(std::string(grown.begin(), grown.end()), Body().substr(990));
}

// A listener whose queue is full takes no further connection: the connect times out.
TEST(UrlReader, AConnectionThatIsNeverTakenTimesOut) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  // accept() is never called on this socket, so connections stay in its queue until that is full.
  ASSERT_EQ(listen(listener, 0), 0);
  // The bind used port 0, which lets the system choose; this reads back the port it chose.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because a blocking connect to a full queue would hang the test itself. Even a
    // backlog of 0 can queue a connection, hence several fillers, which stay open until the
    // measurement is over.
    fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  platform::UrlReader reader("KVE", ShortLimits());
  std::uint64_t measured = 0;
  EXPECT_EQ(reader.Measure("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/",
                           &measured),
            platform::UrlStatus::kOpenFailed);
  for (const int filler : fillers) close(filler);
  close(listener);
}

// The agent name goes into a request header: line breaks in a window title add none.
TEST(UrlReader, TheAgentNameCarriesNoControlCharacters) {
  testing::LocalHttpServer server(Body());
  platform::UrlReader reader("Title\r\nX-Injected: yes\t!", ShortLimits());
  std::vector<std::uint8_t> echo;
  ASSERT_EQ(reader.ReadRange(server.Url("/echo"), 0, 4096, echo), platform::UrlStatus::kOk);
  // The body of /echo is the request as the server received it, so the headers can be searched as
  // text.
  const std::string request(echo.begin(), echo.end());
  EXPECT_NE(request.find("User-Agent: TitleX-Injected: yes!\r\n"), std::string::npos) << request;
  EXPECT_EQ(request.find("\r\nX-Injected"), std::string::npos) << request;
}

// A free port on 127.0.0.1 (free when asked; the caller takes it at once).
std::uint16_t FreePort() {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  close(probe);
  return ntohs(address.sin_port);
}

// Tells whether a server is listening yet, by connecting once and closing at once.
bool Accepts(std::uint16_t port) {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  bool ok = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return ok;
}

// Without started, waits for the program and returns its exit code, or -1 if it could not be
// started or was ended by a signal. With started, returns 0 as soon as the program is launched;
// the caller then has to stop it and collect it with waitpid.
int RunProgram(const std::vector<std::string>& arguments, pid_t* started = nullptr) {
  std::vector<char*> argv;
  // The pointers refer into arguments, which outlives the spawn call; the cast only satisfies the
  // parameter type of posix_spawnp.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Searches PATH, and returns an error number instead of setting errno.
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  if (started != nullptr) {
    *started = pid;
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReadUrl, UntrustedCertificateIsRefused) {
  testing::TempFolder folder;
  std::string key = (folder.path() / "key.pem").string();
  std::string certificate = (folder.path() / "cert.pem").string();
  if (RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                  "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                  "subjectAltName=IP:127.0.0.1"}) != 0) {
    GTEST_SKIP() << "the openssl command is not available";
  }
  std::uint16_t port = FreePort();
  pid_t server = 0;
  ASSERT_EQ(RunProgram({"openssl", "s_server", "-quiet", "-www", "-accept",
                        "127.0.0.1:" + std::to_string(port), "-cert", certificate, "-key", key},
                       &server),
            0);
  // The child needs time to open its port: up to 500 tries 10 ms apart, about five seconds plus
  // the connects.
  for (int i = 0; i < 500 && !Accepts(port); ++i) platform::SleepMilliseconds(10);
  std::uint64_t size = 0;
  std::int32_t code = ReadUrl(nullptr, nullptr, &size,
                              ("https://127.0.0.1:" + std::to_string(port) + "/").c_str(), 0, 0);
  kill(server, SIGTERM);
  // Collects the ended child so that it does not remain as a zombie process.
  waitpid(server, nullptr, 0);
  EXPECT_EQ(code, 1);  // a self-signed certificate does not open
}

}  // namespace
}  // namespace kve
