/*
 * Gives the processes of a user objects to meet at under a name: a lock, a request socket and
 * shared memory, each a file whose path RuntimeObjectPath derives from the name. A sender
 * connects, writes one Request and waits for a 64-bit answer. PollInstanceChannel accepts these
 * connections, answers a raise at once and posts a message request as a window message with a
 * token, which AnswerInstanceRequest later uses to find the waiting connection. Listener and
 * waiting connections live in one Channel under its mutex.
 */
#include "platform/named_objects.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/path.h"
#include "platform/special_folders.h"

namespace kve::platform {
namespace {

constexpr std::uint32_t kRequestMessage = 1;
constexpr std::uint32_t kRequestRaise = 2;
constexpr int kRequestReadMs = 1000;
constexpr int kAnswerWaitMs = 30000;

// Travels as its raw 24 bytes (4 + 4 + 8 + 8, no padding), so both processes must agree on field
// order and sizes.
struct Request {
  std::uint32_t kind = 0;
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
};

bool WaitFor(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & events) != 0;
}

// The timeout covers each wait for more data, not the whole transfer. A peer that closes before
// size bytes have arrived makes it fail.
bool ReadAll(int fd, void* data, std::size_t size, int timeout_ms) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    if (!WaitFor(fd, POLLIN, timeout_ms)) return false;
    ssize_t n = read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // Without MSG_NOSIGNAL, writing to a peer that has gone raises SIGPIPE, which ends the process
    // by default.
    ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

bool MakeSocketAddress(std::string_view name, sockaddr_un& address) {
  auto path = RuntimeObjectPath(name, ".sock");
  if (!path || path->size() >= sizeof(address.sun_path)) return false;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path->c_str(), path->size() + 1);
  return true;
}

// -1 when nothing listens under the name or the listener is another user's.
int ConnectTo(std::string_view name) {
  sockaddr_un address;
  if (!MakeSocketAddress(name, address)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      !PeerIsSameUser(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

// False covers a missing listener as well as an answer that did not come, so it does not tell
// whether the request was carried out.
bool Exchange(std::string_view name, const Request& request, std::int64_t& result) {
  int fd = ConnectTo(name);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, &request, sizeof(request)) &&
            ReadAll(fd, &result, sizeof(result), kAnswerWaitMs);
  close(fd);
  return ok;
}

struct Channel {
  std::mutex mutex;
  int listener = -1;
  std::string path;
  WindowId window = 0;
  std::uint64_t next_reply = 1;
  std::map<std::uint64_t, int> waiting;  // reply token -> connection
};

Channel& TheChannel() {
  static Channel channel;
  return channel;
}

}  // namespace

// Bytes outside the plain set become %XX, so "My App/1" with ".lock" ends in "My%20App%2F1.lock".
// A '%' is itself escaped to %25, which keeps different names apart, and a '/' in the name cannot
// lead to another folder.
std::optional<std::string> RuntimeObjectPath(std::string_view name, std::string_view suffix) {
  auto folder = GetSpecialFolder(SpecialFolder::kRuntime);
  if (!folder) return std::nullopt;
  auto posix = EngineToPosixPath(*folder);
  if (!posix) return std::nullopt;
  std::string path = *posix;
  if (path.empty() || path.back() != '/') path += '/';
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file;
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '-' || c == '_';
    if (plain) {
      file += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      file += '%';
      file += kHex[byte >> 4];
      file += kHex[byte & 15];
    }
  }
  file += suffix;
  // NAME_MAX is 255 on Linux: 83 escaped bytes and ".sock" make 254 and pass, 84 make 257 and
  // fail.
  if (file.size() > NAME_MAX) return std::nullopt;
  return path + file;
}

// The kernel ties the lock to the open file, so it ends with the process however that ends, and a
// lock file left on disk does not block the next caller. out is set only with kCreated.
NamedLock::Attempt NamedLock::TryCreate(std::string_view name, std::unique_ptr<NamedLock>& out) {
  auto path = RuntimeObjectPath(name, ".lock");
  if (!path) return Attempt::kFailed;
  int fd = open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Attempt::kFailed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    bool held = errno == EWOULDBLOCK;
    close(fd);
    return held ? Attempt::kExists : Attempt::kFailed;
  }
  out.reset(new NamedLock(fd));
  return Attempt::kCreated;
}

// Closing releases the lock. The file stays, since removing it would let one process lock a new
// file of that name while another still holds the old one.
NamedLock::~NamedLock() { close(fd_); }

bool OpenInstanceChannel(std::string_view name, WindowId window) {
  CloseInstanceChannel();
  sockaddr_un address;
  if (!MakeSocketAddress(name, address)) return false;
  // Non-blocking, so that accept4 in PollInstanceChannel returns when no connection waits.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    // A socket left by an instance that died answers no connection: take its place.
    int probe = ConnectTo(name);
    // connect reports ECONNREFUSED for a socket file that nobody listens on. A probe that gets
    // through has found a live instance, which keeps the name.
    if (probe >= 0 || errno != ECONNREFUSED) {
      if (probe >= 0) close(probe);
      close(fd);
      return false;
    }
    unlink(address.sun_path);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      close(fd);
      return false;
    }
  }
  if (listen(fd, 8) != 0) {
    close(fd);
    unlink(address.sun_path);
    return false;
  }
  Channel& channel = TheChannel();
  std::lock_guard lock(channel.mutex);
  channel.listener = fd;
  channel.path = address.sun_path;
  channel.window = window;
  return true;
}

void CloseInstanceChannel() {
  Channel& channel = TheChannel();
  std::lock_guard lock(channel.mutex);
  // The senders see their connections end without an answer, and SendToInstance returns false
  // there.
  for (auto& [token, fd] : channel.waiting) close(fd);
  channel.waiting.clear();
  if (channel.listener >= 0) {
    close(channel.listener);
    unlink(channel.path.c_str());
  }
  channel.listener = -1;
  channel.path.clear();
  channel.window = 0;
}

void PollInstanceChannel() {
  Channel& channel = TheChannel();
  std::unique_lock lock(channel.mutex);
  if (channel.listener < 0) return;
  for (;;) {
    int fd = accept4(channel.listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    Request request;
    if (!PeerIsSameUser(fd) || !ReadAll(fd, &request, sizeof(request), kRequestReadMs)) {
      close(fd);
      continue;
    }
    if (request.kind == kRequestRaise) {
      RaiseTopWindow(channel.window);
      std::int64_t zero = 0;
      WriteAll(fd, &zero, sizeof(zero));
      close(fd);
    } else if (request.kind == kRequestMessage) {
      std::uint64_t token = channel.next_reply++;
      // Stored before the message is posted, so that an answer given at once finds its connection.
      channel.waiting[token] = fd;
      WindowMessage message;
      message.window = channel.window;
      message.message = request.message;
      message.wparam = request.wparam;
      message.lparam = request.lparam;
      message.reply = token;
      // Posting runs without the mutex, because AnswerInstanceRequest takes the same one and it is
      // not recursive.
      lock.unlock();
      PostWindowMessage(std::move(message));
      // If the channel was closed meanwhile, listener is -1, accept4 fails and the loop ends.
      lock.lock();
    } else {
      close(fd);
    }
  }
}

// A token works once: one already answered, or dropped by CloseInstanceChannel, is ignored. The
// entry goes even when the sender has given up and the write fails.
void AnswerInstanceRequest(std::uint64_t reply, std::int64_t result) {
  Channel& channel = TheChannel();
  std::lock_guard lock(channel.mutex);
  auto it = channel.waiting.find(reply);
  if (it == channel.waiting.end()) return;
  WriteAll(it->second, &result, sizeof(result));
  close(it->second);
  channel.waiting.erase(it);
}

// The instance sees a connection that ends without a request, and PollInstanceChannel drops it.
bool InstanceChannelExists(std::string_view name) {
  int fd = ConnectTo(name);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool RaiseInstanceWindow(std::string_view name) {
  Request request{kRequestRaise, 0, 0, 0};
  std::int64_t result = 0;
  return Exchange(name, request, result);
}

bool SendToInstance(std::string_view name, std::uint32_t message, std::uint64_t wparam,
                    std::int64_t lparam, std::int64_t& result) {
  Request request{kRequestMessage, message, wparam, lparam};
  return Exchange(name, request, result);
}

std::unique_ptr<SharedMemory> SharedMemory::Create(std::string_view name, std::size_t size) {
  auto path = RuntimeObjectPath(name, ".shm");
  if (!path || size == 0) return nullptr;
  int fd = open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  void* data = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(size)) == 0)
    data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (data == MAP_FAILED) {
    // Left in place, the file would make the next Create fail on O_EXCL.
    unlink(path->c_str());
    return nullptr;
  }
  return std::unique_ptr<SharedMemory>(
      new SharedMemory(static_cast<std::uint8_t*>(data), size, *path));
}

std::unique_ptr<SharedMemory> SharedMemory::Open(std::string_view name, std::size_t size) {
  auto path = RuntimeObjectPath(name, ".shm");
  if (!path || size == 0) return nullptr;
  int fd = open(path->c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  struct stat info {};
  void* data = MAP_FAILED;
  // Touching mapped pages that lie beyond the end of the file raises SIGBUS, so a file that is too
  // small is refused; a larger one is accepted.
  if (fstat(fd, &info) == 0 && info.st_uid == getuid() &&
      static_cast<std::uint64_t>(info.st_size) >= size)
    data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (data == MAP_FAILED) return nullptr;
  return std::unique_ptr<SharedMemory>(
      new SharedMemory(static_cast<std::uint8_t*>(data), size, std::string()));
}

SharedMemory::~SharedMemory() {
  munmap(data_, size_);
  // Processes that have the memory mapped keep it; later Open calls no longer find the name.
  if (!unlink_path_.empty()) unlink(unlink_path_.c_str());
}

}  // namespace kve::platform
