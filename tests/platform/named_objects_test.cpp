#include "platform/named_objects.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve::platform {
namespace {

class NamedObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(runtime_.path().c_str(), 0700);
    environment_.Set("XDG_RUNTIME_DIR", runtime_.path().string());
  }
  void TearDown() override {
    CloseInstanceChannel();
    ClearMessageQueue();
  }

  testing::TempFolder runtime_;
  testing::ScopedEnvironment environment_;
};

TEST_F(NamedObjectsTest, LockIsExclusiveUntilReleased) {
  std::unique_ptr<NamedLock> first;
  ASSERT_EQ(NamedLock::TryCreate("Quorvane for Test is executing.", first),
            NamedLock::Attempt::kCreated);
  std::unique_ptr<NamedLock> second;
  EXPECT_EQ(NamedLock::TryCreate("Quorvane for Test is executing.", second),
            NamedLock::Attempt::kExists);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(NamedLock::TryCreate("Quorvane for Other is executing.", second),
            NamedLock::Attempt::kCreated);
  first.reset();
  EXPECT_EQ(NamedLock::TryCreate("Quorvane for Test is executing.", first),
            NamedLock::Attempt::kCreated);
}

TEST_F(NamedObjectsTest, ObjectNamesStayInsideTheRuntimeFolderAndStayApart) {
  auto path = RuntimeObjectPath("../a b/%c", ".lock");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, runtime_.path().string() + "/..%2Fa%20b%2F%25c.lock");
  EXPECT_EQ(*RuntimeObjectPath("\xE3\x81\x82_", ".lock"),
            runtime_.path().string() + "/%E3%81%82_.lock");

  // Names that differ only in the characters that are escaped name different objects.
  EXPECT_NE(*RuntimeObjectPath("a b", ".lock"), *RuntimeObjectPath("a_b", ".lock"));
  EXPECT_NE(*RuntimeObjectPath("a%20b", ".lock"), *RuntimeObjectPath("a b", ".lock"));
  std::unique_ptr<NamedLock> first;
  std::unique_ptr<NamedLock> second;
  ASSERT_EQ(NamedLock::TryCreate("lock: one", first), NamedLock::Attempt::kCreated);
  EXPECT_EQ(NamedLock::TryCreate("lock; one", second), NamedLock::Attempt::kCreated);

  // A name whose file name would be too long is refused, not cut.
  EXPECT_TRUE(RuntimeObjectPath(std::string(250, 'x'), ".lock"));
  EXPECT_FALSE(RuntimeObjectPath(std::string(251, 'x'), ".lock"));
  EXPECT_FALSE(RuntimeObjectPath(std::string(90, ' '), ".lock"));
  std::unique_ptr<NamedLock> long_lock;
  EXPECT_EQ(NamedLock::TryCreate(std::string(300, 'x'), long_lock), NamedLock::Attempt::kFailed);
}

TEST_F(NamedObjectsTest, SharedMemoryIsSeenByOpenAndGoesWithItsCreator) {
  auto block = SharedMemory::Create("FMO0000abcdForKVE", 16);
  ASSERT_NE(block, nullptr);
  std::memcpy(block->data(), "hello", 6);
  EXPECT_EQ(SharedMemory::Create("FMO0000abcdForKVE", 16), nullptr);  // the name is taken
  {
    auto view = SharedMemory::Open("FMO0000abcdForKVE", 16);
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(view->data()), "hello");
  }
  EXPECT_EQ(SharedMemory::Open("FMO0000abcdForKVE", 17), nullptr);  // larger than the block
  block.reset();
  EXPECT_EQ(SharedMemory::Open("FMO0000abcdForKVE", 16), nullptr);
  EXPECT_EQ(SharedMemory::Create("empty", 0), nullptr);
}

TEST_F(NamedObjectsTest, ChannelCarriesAMessageAndItsAnswer) {
  EXPECT_FALSE(InstanceChannelExists("game"));
  std::int64_t result = 0;
  EXPECT_FALSE(SendToInstance("game", 0x9001, 1, 2, result));
  ASSERT_TRUE(OpenInstanceChannel("game", 7));
  EXPECT_TRUE(InstanceChannelExists("game"));

  std::atomic<bool> sent{false};
  std::thread sender([&] {
    std::int64_t answer = 0;
    if (SendToInstance("game", 0x9001, 0x1234, -5, answer) && answer == 99) sent = true;
  });
  WindowMessage message;
  bool received = false;
  for (int i = 0; i < 5000 && !received; ++i) {
    while (PeekWindowMessage(message)) {
      if (message.message != 0x9001) continue;
      received = true;
      EXPECT_EQ(message.window, 7u);
      EXPECT_EQ(message.wparam, 0x1234u);
      EXPECT_EQ(message.lparam, -5);
      EXPECT_NE(message.reply, 0u);
      ReplyToMessage(message, 99);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sender.join();
  EXPECT_TRUE(received);
  EXPECT_TRUE(sent);
}

TEST_F(NamedObjectsTest, SocketLeftByADeadInstanceIsTakenOver) {
  auto path = RuntimeObjectPath("game", ".sock");
  ASSERT_TRUE(path);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path->c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(fd);  // the file stays, with nobody listening
  EXPECT_FALSE(InstanceChannelExists("game"));
  ASSERT_TRUE(OpenInstanceChannel("game", 1));
  EXPECT_TRUE(InstanceChannelExists("game"));
}

TEST_F(NamedObjectsTest, AnotherUsersRequestIsDropped) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // Open the folder to everyone so that only the peer check stands in the way.
  chmod(runtime_.path().c_str(), 0777);
  ASSERT_TRUE(OpenInstanceChannel("game", 3));
  auto path = RuntimeObjectPath("game", ".sock");
  ASSERT_TRUE(path);
  chmod(path->c_str(), 0777);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path->c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) _exit(3);
    const std::uint32_t request[6] = {1, 0x9001, 1, 0, 2, 0};
    if (write(fd, request, sizeof(request)) != static_cast<ssize_t>(sizeof(request))) _exit(4);
    std::int64_t answer = 0;
    _exit(read(fd, &answer, sizeof(answer)) <= 0 ? 0 : 1);  // closed without an answer
  }
  int status = 0;
  bool delivered = false;
  WindowMessage message;
  auto take = [&] {
    while (PeekWindowMessage(message)) {
      if (message.message != 0x9001) continue;
      delivered = true;
      ReplyToMessage(message, 1);  // lets a wrongly admitted sender end
    }
  };
  while (waitpid(child, &status, WNOHANG) == 0) {
    take();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  take();
  EXPECT_FALSE(delivered);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kve::platform
