#include "platform/system/named_objects.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/engine_game.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace kve::platform {
namespace {

using namespace std::chrono_literals;

// A request as it travels: kind 1 (a message), the message, wParam and lParam.
struct RawRequest {
  std::uint32_t kind = 1;
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
};

int Connect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int OpenDescriptorCount() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator()));
}

// Sends message 0x9001 to the instance "game" from a thread of its own.
class BackgroundSender {
 public:
  explicit BackgroundSender(std::int64_t expected_answer)
      : thread_([this, expected_answer] {
          std::int64_t answer = 0;
          answered_ = SendToInstance("game", 0x9001, 1, 2, answer) && answer == expected_answer;
          done_ = true;
        }) {}
  ~BackgroundSender() {
    if (thread_.joinable()) thread_.join();
  }

  bool done() const { return done_; }
  // Whether the expected answer came; waits for the sender to return.
  bool answered() {
    if (thread_.joinable()) thread_.join();
    return answered_;
  }

 private:
  std::atomic<bool> done_{false};
  bool answered_ = false;
  std::thread thread_;
};

// Reads the queue once, answering every message with the given number; true when one came.
bool AnswerMessages(std::int64_t answer, RawRequest* seen = nullptr) {
  bool any = false;
  WindowMessage message;
  while (PeekWindowMessage(message)) {
    if (message.reply == 0) continue;
    any = true;
    if (seen != nullptr) *seen = {1, message.message, message.wparam, message.lparam};
    ReplyToMessage(message, answer);
  }
  return any;
}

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

// Exists sees a holder in this process and in another one, and takes nothing: a free lock (also
// one whose file a dead holder left) stays free for the next taker.
TEST_F(NamedObjectsTest, ExistsSeesAHolderAndTakesNothing) {
  EXPECT_FALSE(NamedLock::Exists("probed"));
  { std::ofstream left(*RuntimeObjectPath("probed", ".lock")); }
  EXPECT_FALSE(NamedLock::Exists("probed"));
  std::unique_ptr<NamedLock> lock;
  ASSERT_EQ(NamedLock::TryCreate("probed", lock), NamedLock::Attempt::kCreated);
  EXPECT_TRUE(NamedLock::Exists("probed"));
  EXPECT_TRUE(NamedLock::Exists("probed"));  // probing did not let go of it
  lock.reset();
  EXPECT_FALSE(NamedLock::Exists("probed"));

  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    std::unique_ptr<NamedLock> held;
    if (NamedLock::TryCreate("probed", held) != NamedLock::Attempt::kCreated) _exit(2);
    char go = 0;
    _exit(write(ready[1], "x", 1) == 1 && read(release[0], &go, 1) == 1 ? 0 : 3);
  }
  char got = 0;
  ASSERT_EQ(read(ready[0], &got, 1), 1);
  EXPECT_TRUE(NamedLock::Exists("probed"));
  EXPECT_EQ(NamedLock::TryCreate("probed", lock), NamedLock::Attempt::kExists);
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(NamedLock::Exists("probed"));
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// Release removes the lock's file: taking and releasing thousands leaves the folder empty. A file
// that a process which died left behind is taken over.
TEST_F(NamedObjectsTest, ReleaseRemovesTheLockFile) {
  const std::optional<std::string> path = RuntimeObjectPath("left", ".lock");
  ASSERT_TRUE(path);
  { std::ofstream left(*path); }
  std::unique_ptr<NamedLock> lock;
  ASSERT_EQ(NamedLock::TryCreate("left", lock), NamedLock::Attempt::kCreated);
  EXPECT_TRUE(std::filesystem::exists(*path));
  lock.reset();
  EXPECT_FALSE(std::filesystem::exists(*path));
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(NamedLock::TryCreate("mutex " + std::to_string(i), lock),
              NamedLock::Attempt::kCreated);
    lock.reset();
  }
  EXPECT_TRUE(std::filesystem::is_empty(runtime_.path()));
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

// The system's message box forks the engine; the engine may then die with the box still open.
TEST_F(NamedObjectsTest, AForkedChildHoldsNeitherTheLockNorTheChannel) {
  int box_pid[2];
  int release[2];
  ASSERT_EQ(pipe(box_pid), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t engine = fork();
  ASSERT_GE(engine, 0);
  if (engine == 0) {
    std::unique_ptr<NamedLock> lock;
    if (NamedLock::TryCreate("game lock", lock) != NamedLock::Attempt::kCreated) _exit(2);
    if (!OpenInstanceChannel("game", 1)) _exit(3);
    pid_t box = fork();
    if (box == 0) {
      char go = 0;
      _exit(read(release[0], &go, 1) == 1 ? 0 : 1);
    }
    _exit(write(box_pid[1], &box, sizeof(box)) == sizeof(box) ? 0 : 4);
  }
  int status = 0;
  waitpid(engine, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  pid_t box = 0;
  ASSERT_EQ(read(box_pid[0], &box, sizeof(box)), static_cast<ssize_t>(sizeof(box)));
  EXPECT_FALSE(testing::ProcessIsGone(box));

  std::unique_ptr<NamedLock> lock;
  EXPECT_EQ(NamedLock::TryCreate("game lock", lock), NamedLock::Attempt::kCreated);
  EXPECT_FALSE(InstanceChannelExists("game"));
  EXPECT_TRUE(OpenInstanceChannel("game", 2));

  ASSERT_EQ(write(release[1], "x", 1), 1);
  while (!testing::ProcessIsGone(box)) std::this_thread::sleep_for(1ms);
  for (int fd : {box_pid[0], box_pid[1], release[0], release[1]}) close(fd);
}

// A sender that hands its request over a byte at a time, each byte only after the reader came
// back from reading the queue: a reader that waited for the whole request would never come back.
TEST_F(NamedObjectsTest, ARequestIsTakenAsItsBytesComeWithoutHoldingUpTheReader) {
  ASSERT_TRUE(OpenInstanceChannel("game", 7));
  std::atomic<int> reads{0};
  std::atomic<bool> sender_done{false};
  std::int64_t answer = 0;
  std::thread sender([&] {
    const int fd = Connect(*RuntimeObjectPath("game", ".sock"));
    const RawRequest request{1, 0x9001, 5, -6};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&request);
    for (std::size_t i = 0; i < sizeof(request) && fd >= 0; ++i) {
      const int seen = reads.load();
      while (reads.load() == seen) std::this_thread::sleep_for(1ms);
      if (send(fd, bytes + i, 1, MSG_NOSIGNAL) != 1) break;
    }
    if (fd >= 0 && read(fd, &answer, sizeof(answer)) != sizeof(answer)) answer = 0;
    if (fd >= 0) close(fd);
    sender_done = true;
  });
  RawRequest seen;
  bool delivered = false;
  while (!sender_done) {
    delivered |= AnswerMessages(42, &seen);
    ++reads;
    std::this_thread::sleep_for(1ms);
  }
  sender.join();
  EXPECT_TRUE(delivered);
  EXPECT_EQ(seen.message, 0x9001u);
  EXPECT_EQ(seen.wparam, 5u);
  EXPECT_EQ(seen.lparam, -6);
  EXPECT_EQ(answer, 42);
}

// A request ends the reader's wait for messages (a wait that it did not end would last a minute).
TEST_F(NamedObjectsTest, ARequestEndsAWaitForMessages) {
  ASSERT_TRUE(OpenInstanceChannel("game", 7));
  BackgroundSender sender(5);
  EXPECT_TRUE(WaitForWindowMessage(60000));
  while (!sender.done()) {
    AnswerMessages(5);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(sender.answered());
}

TEST_F(NamedObjectsTest, SendersThatNeverFinishAreDroppedAndCrowdOutNoOne) {
  ASSERT_TRUE(OpenInstanceChannel("game", 7));
  const std::string path = *RuntimeObjectPath("game", ".sock");
  const int base = OpenDescriptorCount();
  // More stalled senders than the instance serves at once, each with a request begun.
  std::vector<int> stalled;
  for (int i = 0; i < 12; ++i) {
    const int fd = Connect(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, "\x01", 1, MSG_NOSIGNAL), 1);
    stalled.push_back(fd);
    AnswerMessages(0);
  }
  BackgroundSender sender(9);
  int most_served = 0;
  while (!sender.done()) {
    AnswerMessages(9);
    // What this process has open beyond the stalled senders and the one sender.
    most_served = std::max(most_served, OpenDescriptorCount() - base - 13);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(sender.answered());
  EXPECT_LT(most_served, 12);
  // Every stalled sender is let go in the end.
  std::vector<int> open = stalled;
  while (!open.empty()) {
    AnswerMessages(0);
    std::erase_if(open, [](int fd) {
      char byte = 0;
      return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    });
    std::this_thread::sleep_for(1ms);
  }
  for (int fd : stalled) close(fd);
}

TEST_F(NamedObjectsTest, ASenderGivesUpOnAnInstanceThatTakesNoOneOrNeverAnswers) {
  const std::string path = *RuntimeObjectPath("game", ".sock");
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  std::int64_t result = 0;
  // Taken into the queue, never answered.
  EXPECT_FALSE(SendToInstance("game", 0x9001, 1, 2, result));
  // The queue full: no one is taken any more.
  std::vector<int> waiting;
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      close(fd);
      break;
    }
    waiting.push_back(fd);
  }
  EXPECT_FALSE(RaiseInstanceWindow("game"));
  EXPECT_FALSE(SendToInstance("game", 0x9001, 1, 2, result));
  for (int fd : waiting) close(fd);
  close(listener);
}

}  // namespace
}  // namespace kve::platform
