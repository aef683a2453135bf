// The titles of the windows on an X display, read as the window system shows them to the user:
// for tests that look at a running engine's windows under a virtual display. Header only; the
// binary links Xlib.
#pragma once

#include <string>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that other headers do not expect.
#include <X11/Xlib.h>

namespace kve::testing {

// Windows of the engine come and go while the tree is walked: a request about a window that has
// just gone fails, and that failure must not end the test (Xlib's own handler exits).
inline int IgnoreVanishedWindow(Display*, XErrorEvent*) { return 0; }

// The window's title (its UTF-8 name first, then the plain one), or nothing.
inline bool WindowTitle(Display* display, Window window, std::string* title) {
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* value = nullptr;
  if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &value) == Success &&
      value != nullptr) {
    title->assign(reinterpret_cast<char*>(value), count);
    XFree(value);
    return true;
  }
  if (char* name = nullptr; XFetchName(display, window, &name) && name != nullptr) {
    title->assign(name);
    XFree(name);
    return true;
  }
  return false;
}

// Calls visit(window, title) for every titled window on the display until it returns true.
template <typename Visit>
void VisitTitledWindows(Display* display, Visit&& visit) {
  const auto previous_handler = XSetErrorHandler(IgnoreVanishedWindow);
  std::vector<Window> pending = {DefaultRootWindow(display)};
  bool done = false;
  while (!pending.empty() && !done) {
    const Window window = pending.back();
    pending.pop_back();
    std::string title;
    if (WindowTitle(display, window, &title)) done = visit(window, title);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int child_count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &child_count)) {
      pending.insert(pending.end(), children, children + child_count);
      if (children != nullptr) XFree(children);
    }
  }
  XSync(display, False);
  XSetErrorHandler(previous_handler);
}

// A connection for a test that looks at a running engine's windows. Requests about windows that
// have gone are ignored from then on: Xlib's error handler is one for the whole process, and its
// own exits.
inline Display* OpenDisplayToLook(const std::string& display_name) {
  XSetErrorHandler(IgnoreVanishedWindow);
  return XOpenDisplay(display_name.c_str());
}

// The titles of every window on the display.
inline std::vector<std::string> WindowTitles(Display* display) {
  std::vector<std::string> titles;
  VisitTitledWindows(display, [&](Window, const std::string& title) {
    titles.push_back(title);
    return false;
  });
  return titles;
}

// The first window whose title starts with the prefix; 0 when there is none.
inline Window FindWindowTitled(Display* display, const std::string& prefix) {
  Window found = 0;
  VisitTitledWindows(display, [&](Window window, const std::string& title) {
    if (title.rfind(prefix, 0) == 0) found = window;
    return found != 0;
  });
  return found;
}

// The same for a display by name; empty when it cannot be opened.
inline std::vector<std::string> WindowTitles(const std::string& display_name) {
  Display* display = OpenDisplayToLook(display_name);
  if (display == nullptr) return {};
  std::vector<std::string> titles = WindowTitles(display);
  XCloseDisplay(display);
  return titles;
}

}  // namespace kve::testing
