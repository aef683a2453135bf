#include "platform/system/named_objects.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "platform/files/path.h"
#include "platform/files/posix_handles.h"
#include "platform/files/special_folders.h"
#include "platform/system/forked_children.h"
#include "platform/system/time.h"

namespace kve::platform {
namespace {

constexpr std::uint32_t kRequestMessage = 1;
constexpr std::uint32_t kRequestRaise = 2;
// The sending end: how long it waits to be taken, and for the answer.
constexpr std::uint64_t kConnectWaitMs = 1000;
constexpr std::uint32_t kConnectRetryMs = 10;
constexpr std::uint64_t kAnswerWaitMs = 3000;
// The receiving end: a sender completes its request within this time or is dropped; one that
// waits for an answer is kept as long as it waits; at most this many are served at once.
constexpr std::uint64_t kRequestDeadlineMs = 1000;
constexpr std::size_t kMaxConnections = 8;

// The request as it travels.
struct Request {
  std::uint32_t kind = 0;
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
};

std::uint64_t NowMs() { return GetMonotonicNanoseconds() / 1000000; }

int MsUntil(std::uint64_t deadline) {
  const std::uint64_t now = NowMs();
  return now >= deadline ? 0 : static_cast<int>(deadline - now);
}

bool WaitFor(int fd, short events, std::uint64_t deadline) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = poll(&p, 1, MsUntil(deadline));
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

// On a non-blocking socket: false when the peer closed, failed or the deadline passed first.
bool ReadAll(int fd, void* data, std::size_t size, std::uint64_t deadline) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = recv(fd, bytes, size, 0);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN || !WaitFor(fd, POLLIN, deadline)) return false;
  }
  return true;
}

bool WriteAll(int fd, const void* data, std::size_t size, std::uint64_t deadline) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN || !WaitFor(fd, POLLOUT, deadline)) return false;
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

// A non-blocking connection; -1 (with errno) when nothing listens under the name, the listener
// is another user's, or it took no one in time (its queue of waiting senders stayed full).
int ConnectTo(std::string_view name) {
  sockaddr_un address;
  if (!MakeSocketAddress(name, address)) return -1;
  const std::uint64_t deadline = NowMs() + kConnectWaitMs;
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      if (PeerIsSameUser(fd)) return fd;
      close(fd);
      errno = EACCES;
      return -1;
    }
    const int error = errno;
    close(fd);
    errno = error;
    if (error != EAGAIN || NowMs() >= deadline) return -1;
    SleepMilliseconds(kConnectRetryMs);
  }
}

bool Exchange(std::string_view name, const Request& request, std::int64_t& result) {
  Descriptor connection(ConnectTo(name));
  if (connection.get() < 0) return false;
  return WriteAll(connection.get(), &request, sizeof(request), NowMs() + kConnectWaitMs) &&
         ReadAll(connection.get(), &result, sizeof(result), NowMs() + kAnswerWaitMs);
}

// The locks this process holds, by file. A second descriptor of a held file must never be
// opened: closing it would let go of the lock.
struct HeldLocks {
  std::mutex mutex;
  std::set<std::string> paths;
};

// Never destroyed: a lock kept in a static object may be released during the process's exit.
HeldLocks& TheHeldLocks() {
  static HeldLocks* held = new HeldLocks;
  return *held;
}

// A sender being served: its request as far as it came, or, once the request went to the
// window, the reply token its answer goes by.
struct Connection {
  int fd = -1;
  std::uint64_t deadline = 0;
  std::size_t received = 0;
  std::array<std::uint8_t, sizeof(Request)> bytes{};
  std::uint64_t reply = 0;
};

struct Channel {
  std::mutex mutex;
  int listener = -1;
  std::string path;
  WindowId window = 0;
  std::uint64_t next_reply = 1;
  std::vector<Connection> connections;
};

Channel& TheChannel() {
  static Channel channel;
  return channel;
}

void Drop(const Connection& connection) {
  ForgetInForkedChildren(connection.fd);
  close(connection.fd);
}

void Answer(const Connection& connection, std::int64_t result) {
  // Eight bytes always fit into the empty buffer of the socket; a sender that went gets nothing.
  send(connection.fd, &result, sizeof(result), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Reads what the sender has sent so far. false when the connection is done with: closed,
// failed, answered at once, or not a request.
bool ReadRequest(Channel& channel, Connection& connection, std::vector<WindowMessage>& arrived) {
  while (connection.received < connection.bytes.size()) {
    ssize_t n = recv(connection.fd, connection.bytes.data() + connection.received,
                     connection.bytes.size() - connection.received, MSG_DONTWAIT);
    if (n > 0) {
      connection.received += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
  Request request;
  std::memcpy(&request, connection.bytes.data(), sizeof(request));
  if (request.kind == kRequestRaise) {
    RaiseTopWindow(channel.window);
    Answer(connection, 0);
    return false;
  }
  if (request.kind != kRequestMessage) return false;
  connection.reply = channel.next_reply++;
  connection.deadline = NowMs() + kAnswerWaitMs;
  WindowMessage message;
  message.window = channel.window;
  message.message = request.message;
  message.wparam = request.wparam;
  message.lparam = request.lparam;
  message.reply = connection.reply;
  arrived.push_back(std::move(message));
  return true;
}

// Takes waiting senders while there is room for them.
void AcceptSenders(Channel& channel, std::vector<WindowMessage>& arrived) {
  while (channel.connections.size() < kMaxConnections) {
    int fd = accept4(channel.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!PeerIsSameUser(fd)) {
      close(fd);
      continue;
    }
    CloseInForkedChildren(fd);
    Connection connection;
    connection.fd = fd;
    connection.deadline = NowMs() + kRequestDeadlineMs;
    if (ReadRequest(channel, connection, arrived)) {
      channel.connections.push_back(connection);
    } else {
      Drop(connection);
    }
  }
}

}  // namespace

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
  if (file.size() > NAME_MAX) return std::nullopt;
  return path + file;
}

NamedLock::Attempt NamedLock::TryCreate(std::string_view name, std::unique_ptr<NamedLock>& out) {
  auto path = RuntimeObjectPath(name, ".lock");
  if (!path) return Attempt::kFailed;
  HeldLocks& held = TheHeldLocks();
  std::lock_guard guard(held.mutex);
  if (held.paths.count(*path) != 0) return Attempt::kExists;
  // A holder removes the file while it still holds the lock; a taker that locked a file that was
  // removed meanwhile tries again with the file now under the name.
  for (int tries = 0; tries < 8; ++tries) {
    int fd = open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Attempt::kFailed;
    // A record lock belongs to this process alone: a forked child does not hold it.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &whole) != 0) {
      bool taken = errno == EACCES || errno == EAGAIN;
      close(fd);
      return taken ? Attempt::kExists : Attempt::kFailed;
    }
    struct stat locked;
    struct stat named;
    if (fstat(fd, &locked) == 0 && lstat(path->c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      CloseInForkedChildren(fd);
      held.paths.insert(*path);
      out.reset(new NamedLock(fd, *path));
      return Attempt::kCreated;
    }
    close(fd);
  }
  return Attempt::kFailed;
}

bool NamedLock::Exists(std::string_view name) {
  auto path = RuntimeObjectPath(name, ".lock");
  if (!path) return false;
  HeldLocks& held = TheHeldLocks();
  std::lock_guard guard(held.mutex);
  if (held.paths.count(*path) != 0) return true;
  // Not held here, so closing this descriptor lets go of nothing.
  Descriptor file(open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (file.get() < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  return fcntl(file.get(), F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

NamedLock::~NamedLock() {
  HeldLocks& held = TheHeldLocks();
  std::lock_guard guard(held.mutex);
  // Removed while still held, so that no other taker ever holds a file that is gone.
  unlink(path_.c_str());
  ForgetInForkedChildren(fd_);
  close(fd_);
  held.paths.erase(path_);
}

bool OpenInstanceChannel(std::string_view name, WindowId window) {
  CloseInstanceChannel();
  sockaddr_un address;
  if (!MakeSocketAddress(name, address)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    // A socket left by an instance that died answers no connection: take its place.
    int probe = ConnectTo(name);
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
  if (listen(fd, static_cast<int>(kMaxConnections)) != 0) {
    close(fd);
    unlink(address.sun_path);
    return false;
  }
  CloseInForkedChildren(fd);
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
  for (const Connection& connection : channel.connections) Drop(connection);
  channel.connections.clear();
  if (channel.listener >= 0) {
    ForgetInForkedChildren(channel.listener);
    close(channel.listener);
    unlink(channel.path.c_str());
  }
  channel.listener = -1;
  channel.path.clear();
  channel.window = 0;
}

void PollInstanceChannel() {
  std::vector<WindowMessage> arrived;
  {
    Channel& channel = TheChannel();
    std::lock_guard lock(channel.mutex);
    if (channel.listener < 0) return;
    const std::uint64_t now = NowMs();
    std::erase_if(channel.connections, [&](const Connection& connection) {
      if (now < connection.deadline) return false;
      Drop(connection);
      return true;
    });
    // Readiness first: a pass with nothing to take costs one call.
    std::vector<pollfd> watched;
    for (const Connection& connection : channel.connections)
      if (connection.reply == 0) watched.push_back({connection.fd, POLLIN, 0});
    const bool room = channel.connections.size() < kMaxConnections;
    if (room) watched.push_back({channel.listener, POLLIN, 0});
    if (watched.empty() || poll(watched.data(), watched.size(), 0) <= 0) return;
    for (const pollfd& ready : watched) {
      if (ready.revents == 0 || ready.fd == channel.listener) continue;
      auto it = std::find_if(channel.connections.begin(), channel.connections.end(),
                             [&](const Connection& c) { return c.fd == ready.fd; });
      if (!ReadRequest(channel, *it, arrived)) {
        Drop(*it);
        channel.connections.erase(it);
      }
    }
    if (room && watched.back().revents != 0) AcceptSenders(channel, arrived);
  }
  for (WindowMessage& message : arrived) PostWindowMessage(std::move(message));
}

void AppendInstanceChannelDescriptors(std::vector<int>& descriptors) {
  Channel& channel = TheChannel();
  std::lock_guard lock(channel.mutex);
  if (channel.listener < 0) return;
  for (const Connection& connection : channel.connections)
    if (connection.reply == 0) descriptors.push_back(connection.fd);
  if (channel.connections.size() < kMaxConnections) descriptors.push_back(channel.listener);
}

void AnswerInstanceRequest(std::uint64_t reply, std::int64_t result) {
  Channel& channel = TheChannel();
  std::lock_guard lock(channel.mutex);
  auto it = std::find_if(channel.connections.begin(), channel.connections.end(),
                         [&](const Connection& c) { return c.reply == reply; });
  if (it == channel.connections.end()) return;
  Answer(*it, result);
  Drop(*it);
  channel.connections.erase(it);
}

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
  if (!unlink_path_.empty()) unlink(unlink_path_.c_str());
}

}  // namespace kve::platform
