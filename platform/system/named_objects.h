// Objects that processes of the same user find by name: a lock that tells whether another
// process holds it already, a channel to the running instance of a game (which carries window
// messages and waits for their answer), and shared memory. All of them live as files in the
// user's runtime folder, which only that user can open; the channel also checks each peer's
// credentials, so another user's process can neither send to nor impersonate an instance. The
// lock and the channel belong to the process that made them: a child it forks holds neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/window/window.h"

namespace kve::platform {

// The file of a named object in the runtime folder. Letters, digits, '.', '-' and '_' stand for
// themselves and every other byte becomes '%' and its two upper-case hex digits, so different
// names always give different files and no name leaves the folder. nullopt when the runtime
// folder cannot be had or the file name would be longer than a file name may be.
std::optional<std::string> RuntimeObjectPath(std::string_view name, std::string_view suffix);

// A lock held until release or until the process ends (also when it dies). Within one process a
// name is held once: a second TryCreate finds it taken. Release removes the lock's file (one left
// by a process that died is taken over). kFailed, unlike kExists, means the file could not be
// made or locked at all.
class NamedLock {
 public:
  enum class Attempt { kCreated, kExists, kFailed };
  // kCreated sets out to the held lock; kExists: another holder has it.
  static Attempt TryCreate(std::string_view name, std::unique_ptr<NamedLock>& out);
  // Whether a process (this one included) holds the lock now. Takes nothing: a lock that is
  // free stays free.
  static bool Exists(std::string_view name);
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

 private:
  NamedLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// The receiving end: messages that arrive are queued for the window, with reply set, and the
// sender waits until ReplyToMessage answers them. A raise request brings the window to the front.
// Only one channel is open at a time. Reading never blocks the reader: a request is taken as its
// bytes come, a sender that has not completed its request within a second is dropped, and at
// most a few senders are served at once (the others wait to be accepted).
bool OpenInstanceChannel(std::string_view name, WindowId window);
void CloseInstanceChannel();
// Polled by the message queue: accepts waiting senders and reads what they have sent. Internal
// to the layer, as is the next one.
void PollInstanceChannel();
// The descriptors that become readable when the channel has something to poll.
void AppendInstanceChannelDescriptors(std::vector<int>& descriptors);
void AnswerInstanceRequest(std::uint64_t reply, std::int64_t result);

// The sending end. Each returns false when no instance listens under the name, or when it did
// not take the request or answer it in time (every step has its time-out).
bool InstanceChannelExists(std::string_view name);
bool RaiseInstanceWindow(std::string_view name);
bool SendToInstance(std::string_view name, std::uint32_t message, std::uint64_t wparam,
                    std::int64_t lparam, std::int64_t& result);

// A block of memory shared under a name. The creator removes the name when it closes it.
class SharedMemory {
 public:
  static std::unique_ptr<SharedMemory> Create(std::string_view name, std::size_t size);
  // Fails when no block has the name or it is smaller than size.
  static std::unique_ptr<SharedMemory> Open(std::string_view name, std::size_t size);
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  std::uint8_t* data() { return data_; }
  std::size_t size() const { return size_; }

 private:
  SharedMemory(std::uint8_t* data, std::size_t size, std::string unlink_path)
      : data_(data), size_(size), unlink_path_(std::move(unlink_path)) {}
  std::uint8_t* data_;
  std::size_t size_;
  std::string unlink_path_;
};

}  // namespace kve::platform
