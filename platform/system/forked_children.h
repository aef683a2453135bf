// What a process forked from the engine without a new program keeps of it. Libraries do that:
// the system message box runs in such a child. A child must not keep the engine's lock, channel
// or wake descriptors, nor take part in the engine's quit handling; a message-box child must not
// outlive the engine, and a quit must be able to close it. Internal to platform/.
#pragma once

namespace kve::platform {

// The descriptor is closed in every child forked from now on, until it is forgotten again.
// Forget a descriptor before closing it.
void CloseInForkedChildren(int fd);
void ForgetInForkedChildren(int fd);

// While one lives on a thread, a child that the thread forks is a message-box child: it is killed
// when the thread ends (the engine dies with it), and EndMessageBoxChildren ends it.
class MessageBoxChildScope {
 public:
  MessageBoxChildScope();
  ~MessageBoxChildScope();
  MessageBoxChildScope(const MessageBoxChildScope&) = delete;
  MessageBoxChildScope& operator=(const MessageBoxChildScope&) = delete;

 private:
  int slot_;
};

// Kills every message-box child now showing, and every one forked later; safe in a signal
// handler.
void EndMessageBoxChildren();

}  // namespace kve::platform
