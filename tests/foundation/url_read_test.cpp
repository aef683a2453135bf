#include "foundation/url_read.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/time.h"
#include "platform/url_reader.h"
#include "tests/support/local_http_server.h"

namespace kve {
namespace {

std::string Body() {
  std::string body(1000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('A' + i % 23);
  return body;
}

TEST(ReadUrl, MeasuresAndReadsRanges) {
  std::string body = Body();
  testing::LocalHttpServer server(body);
  std::uint64_t size = 0;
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
  EXPECT_TRUE(platform::IsWebUrl("HTTPS://example.org/"));
  // A redirect to another scheme is not followed.
  EXPECT_EQ(ReadUrl(nullptr, buffer, &size, server.Url("/redirect").c_str(), 0, 16), 1);
  EXPECT_EQ(ReadUrl(nullptr, nullptr, &size, server.Url("/redirect").c_str(), 0, 0), 1);
}

TEST(ReadUrl, AnotherThreadCancelsTheRead) {
  testing::LocalHttpServer server(Body());
  UrlSession session;
  std::int32_t code = 0;
  std::thread reader([&] {
    std::string buffer(500, '\0');
    std::uint64_t got = 0;
    code = ReadUrl(&session, buffer.data(), &got, server.Url("/stall").c_str(), 0, 500);
  });
  while (!server.stalled()) platform::SleepMilliseconds(5);
  session.Cancel();
  reader.join();
  EXPECT_EQ(code, 12);

  // A session cancelled before its read starts ends the read at once.
  UrlSession early;
  early.Cancel();
  std::uint64_t size = 0;
  EXPECT_EQ(ReadUrl(&early, nullptr, &size, server.Url("/data").c_str(), 0, 0), 12);
}

}  // namespace
}  // namespace kve
