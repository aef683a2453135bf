/*
 * Runs an Xvfb server as a child process and answers questions about its windows through Xlib. The
 * constructor sets name_ once the server has reported its display number, and the destructor stops
 * the process held in pid_. Each query opens its own Connection by that name, so no X state is
 * kept between calls. The window searches share one tree walk, FirstWindow, and differ in the
 * visitor they hand it.
 */
#include "tests/support/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that other headers do not expect.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace kve::testing {
namespace {

// Limits each wait for a byte from the server, not the start as a whole.
constexpr int kStartWaitMs = 30000;

// Windows of a running program come and go while a test looks at them: a request about a window
// that has just gone fails, and that failure must not end the test (Xlib's own handler exits).
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

// A connection to the display for one question; closed when the object goes.
class Connection {
 public:
  explicit Connection(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
    // The handler is set for the whole process, not for this connection. Failed requests then show
    // only in what the Xlib calls return, so callers check those results.
    XSetErrorHandler(IgnoreXError);
  }
  ~Connection() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ::Display* get() const { return display_; }

 private:
  ::Display* display_;
};

// Prefers _NET_WM_NAME and falls back to the name XFetchName gives when that property is absent.
// The length of 1024 counts 32-bit units, so up to 4096 bytes of title are read.
std::string Title(::Display* display, Window window) {
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* value = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &value) == Success &&
      value != nullptr) {
    title.assign(reinterpret_cast<char*>(value), count);
    XFree(value);
  } else if (char* name = nullptr; XFetchName(display, window, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

// IsViewable asks more than being mapped: a mapped window below an unmapped parent does not count.
// For a window that is gone the attribute call returns 0, which gives false.
bool Viewable(::Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// Calls visit for every window, walking the tree from the root, until it answers true; that
// window, else 0.
template <typename Visit>
Window FirstWindow(::Display* display, Visit visit) {
  // Taking from the front and adding children at the back visits the tree level by level, so a
  // window near the root is found before a deeper one.
  std::vector<Window> pending = {DefaultRootWindow(display)};
  while (!pending.empty()) {
    const Window window = pending.front();
    pending.erase(pending.begin());
    if (visit(window)) return window;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int child_count = 0;
    // Fails when the window vanished after its visit; its children are then skipped and the walk
    // goes on.
    if (XQueryTree(display, window, &root, &parent, &children, &child_count)) {
      pending.insert(pending.end(), children, children + child_count);
      if (children != nullptr) XFree(children);
    }
  }
  return 0;
}

// The 8-bit value of a channel given by its mask in a TrueColor pixel.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
  // Without a set bit the shift loop below would never end.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long value = (pixel & mask) >> shift;
  const unsigned long top = mask >> shift;
  // Scales narrower channels to the full range. With mask 0xF800 and pixel 0x8000 the shift is 11,
  // top 31 and value 16, giving 16 * 255 / 31 = 131. An 8-bit channel is passed on unchanged.
  return static_cast<std::uint8_t>(top == 255 ? value : value * 255 / top);
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  // The server writes its display number to this pipe once it accepts clients.
  int ready[2];
  // Close-on-exec keeps the pipe's own descriptors out of the server; it gets the copy made as
  // descriptor 3 below, the number passed with -displayfd.
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> arguments = {"Xvfb", "-displayfd", "3", "-nolisten",
                                        "tcp",  "-screen",    "0", "1024x768x24"};
  // The pointers lead into the strings of arguments, which must stay unchanged until the spawn
  // call. The closing null ends the list.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With our copy of the write end closed, a server that exits early ends the read loop through
  // end of file instead of the full timeout.
  close(ready[1]);
  if (spawned != 0) {
    close(ready[0]);
    return;
  }
  // Stored before the wait, so the destructor also stops a server that never reports a number.
  pid_ = pid;
  std::string number;
  pollfd waiting{ready[0], POLLIN, 0};
  char c = 0;
  while (poll(&waiting, 1, kStartWaitMs) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(ready[0]);
  // The line feed proves the number arrived whole: "3\n" gives ":3", while digits cut off by a
  // timeout or end of file leave name_ empty.
  if (!number.empty() && c == '\n') name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  // pid_ is still -1 when nothing was started, and kill with -1 would signal every process it may
  // reach.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Waits until the server has ended and collects its exit status, so no zombie process remains.
  waitpid(pid_, nullptr, 0);
}

}  // namespace kve::testing

namespace kve::testing {

std::uint64_t VirtualDisplay::WaitForViewableWindow(const std::string& title_start,
                                                    std::chrono::milliseconds deadline) const {
  Connection display(name_);
  if (display.get() == nullptr) return 0;
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // Title and state are tested together, so a hidden window with a matching title does not end
    // the search before a visible one is reached.
    const Window found = FirstWindow(display.get(), [&](Window window) {
      return Title(display.get(), window).rfind(title_start, 0) == 0 &&
             Viewable(display.get(), window);
    });
    if (found != 0) return found;
    // Checked after a search, so even a deadline of zero looks once.
    if (std::chrono::steady_clock::now() >= end) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> VirtualDisplay::WindowTitles() const {
  Connection display(name_);
  std::vector<std::string> titles;
  if (display.get() == nullptr) return titles;
  FirstWindow(display.get(), [&](Window window) {
    if (std::string title = Title(display.get(), window); !title.empty()) {
      titles.push_back(std::move(title));
    }
    // Never accepting a window makes the walk cover the whole tree.
    return false;
  });
  return titles;
}

bool VirtualDisplay::IsShown(std::uint64_t window) const {
  Connection display(name_);
  return display.get() != nullptr && Viewable(display.get(), window);
}

std::optional<WindowPixels> VirtualDisplay::ReadWindowPixels(std::uint64_t window) const {
  Connection display(name_);
  // XGetImage fails on a window that is not viewable. The window can still vanish after this test,
  // so the two calls below are checked as well.
  if (display.get() == nullptr || !Viewable(display.get(), window)) return std::nullopt;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display.get(), window, &attributes) == 0) return std::nullopt;
  XImage* image = XGetImage(display.get(), window, 0, 0, attributes.width, attributes.height,
                            AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  WindowPixels pixels;
  pixels.width = static_cast<std::uint32_t>(image->width);
  pixels.height = static_cast<std::uint32_t>(image->height);
  pixels.rgb.reserve(std::size_t{pixels.width} * pixels.height * 3);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // Three bytes per pixel in row order: the red of (x, y) lies at (y * width + x) * 3.
      pixels.rgb.push_back(Channel(pixel, image->red_mask));
      pixels.rgb.push_back(Channel(pixel, image->green_mask));
      pixels.rgb.push_back(Channel(pixel, image->blue_mask));
    }
  }
  XDestroyImage(image);
  return pixels;
}

bool VirtualDisplay::RequestClose(std::uint64_t window) const {
  Connection display(name_);
  if (display.get() == nullptr) return false;
  const Atom protocols = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display.get(), "WM_DELETE_WINDOW", False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(delete_window);
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  const bool sent = XSendEvent(display.get(), window, False, NoEventMask, &event) != 0;
  // Waits until the server has processed the event, so it is dealt with before the method returns.
  XSync(display.get(), False);
  return sent;
}

bool VirtualDisplay::SetMinimised(std::uint64_t window, bool minimised) const {
  Connection display(name_);
  if (display.get() == nullptr) return false;
  const Atom state = XInternAtom(display.get(), "_NET_WM_STATE", False);
  const Atom hidden = XInternAtom(display.get(), "_NET_WM_STATE_HIDDEN", False);
  // Replaces the whole state list: one atom when minimised, otherwise a list of length 0, which
  // drops other states too. Format 32 makes Xlib read the data as longs, the size of an Atom here.
  XChangeProperty(display.get(), window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&hidden), minimised ? 1 : 0);
  XSync(display.get(), False);
  return true;
}

}  // namespace kve::testing
