/*
 * Keeps SDL windows, icons and cursors by id and turns SDL's events into messages on one queue.
 * Events that no UI window takes come to TranslateSystemEvent, whose helpers build messages with
 * Push, and PeekWindowMessage hands them out in order. The queue is locked, so other threads may
 * post; the tables and key state have no lock and rely on one thread. InitVideo has to run before
 * the calls that need SDL's video, and CreateTopWindow runs it itself. WaitForWindowMessage sleeps
 * until there is something to read or time runs out, and leaves the reading to PeekWindowMessage.
 */
#include "platform/window/window.h"

#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/input/touch_events.h"
#include "platform/presentation/presenter.h"
#include "platform/system/named_objects.h"
#include "platform/system/quit_signal.h"
#include "platform/system/time.h"
#include "platform/window/message_wake.h"
#include "platform/window/sdl_window_access.h"
#include "platform/window/ui_windows.h"
#include "platform/window/window_system_wait.h"

namespace kve::platform {
namespace {

// One queue for all windows, oldest message first. The mutex is not recursive, so nothing that
// posts may be called while it is held.
struct Queue {
  std::mutex mutex;
  std::deque<WindowMessage> messages;
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

// Set while the reading thread waits for messages, so that posts from other threads wake it.
std::atomic<bool> waiting_for_messages{false};

// Keyed by SDL's own window ids, so an id taken from an event can be looked up directly.
std::map<WindowId, SDL_Window*>& Windows() {
  static std::map<WindowId, SDL_Window*> windows;
  return windows;
}

SDL_Window* Find(WindowId window) {
  auto it = Windows().find(window);
  return it == Windows().end() ? nullptr : it->second;
}

bool video_started = false;
// The thread that ran InitVideo; it means something only while video_started is true.
std::thread::id window_thread;
// Alt as the key events tell it, kept beside SDL's modifier state. Losing the focus clears it,
// because the release may then go to another window.
bool alt_down = false;
// A composition of the input method was under way: the next text is its commitment.
bool ime_composing = false;
// Remembered here so that a choice made before the video starts is applied by InitVideo.
bool file_drop_enabled = false;
// Inside a drop of several files only the first is reported.
bool in_drop = false;
bool drop_reported = false;

constexpr Uint32 kDropEvents[] = {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE};

void ApplyFileDropState() {
  for (Uint32 type : kDropEvents)
    SDL_EventState(type, file_drop_enabled ? SDL_ENABLE : SDL_DISABLE);
}

// Icons and cursors by id. Ids are never reused, so an id kept past FreeCursors or QuitVideo
// names nothing rather than a later picture.
std::map<IconId, SDL_Surface*>& Icons() {
  static std::map<IconId, SDL_Surface*> icons;
  return icons;
}
// Starts at 1, since 0 stands for no icon; the cursor ids do the same.
IconId next_icon = 1;

// A null cursor belongs to a driver that has no cursors to show.
std::map<CursorId, SDL_Cursor*>& Cursors() {
  static std::map<CursorId, SDL_Cursor*> cursors;
  return cursors;
}
CursorId next_cursor = 1;
CursorId arrow_cursor = 0;
CursorId active_cursor = 0;

// No icon or cursor is larger; a header claiming more is not one of ours.
constexpr int kMaxPictureSide = 256;

// Reads up to four bytes, lowest first: 36 00 00 00 in hex gives 0x36, which is 54. The span is
// not checked here, so the caller must know that at + count lies inside it.
std::uint32_t ReadLe(std::span<const unsigned char> bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[at + i];
  return value;
}

// The header checks that keep SDL's reader away from blobs it should never see: not a BMP,
// pixels that run past the end, or a picture larger than any icon.
bool IsPlausibleBmp(std::span<const unsigned char> bmp) {
  constexpr std::size_t kFileHeaderSize = 14;
  constexpr std::size_t kInfoHeaderSize = 40;
  constexpr std::uint32_t kUncompressed = 0;
  constexpr std::uint32_t kBitFields = 3;
  if (bmp.size() < kFileHeaderSize + kInfoHeaderSize || bmp[0] != 'B' || bmp[1] != 'M')
    return false;
  std::uint32_t pixels_at = ReadLe(bmp, 10, 4);
  std::uint32_t info_size = ReadLe(bmp, 14, 4);
  auto width = static_cast<std::int32_t>(ReadLe(bmp, 18, 4));
  auto height = static_cast<std::int32_t>(ReadLe(bmp, 22, 4));
  std::uint32_t bits = ReadLe(bmp, 28, 2);
  std::uint32_t compression = ReadLe(bmp, 30, 4);
  // The size test above keeps this subtraction from wrapping below zero.
  if (info_size < kInfoHeaderSize || info_size > bmp.size() - kFileHeaderSize) return false;
  // A negative height marks a BMP stored top row first. The bounds are checked before the sign is
  // turned further down, so the negation cannot overflow.
  if (width < 1 || width > kMaxPictureSide || height == 0 || height < -kMaxPictureSide ||
      height > kMaxPictureSide)
    return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (compression != kUncompressed && compression != kBitFields) return false;
  // BMP rows are padded to four bytes: 17 pixels of 24 bits are 408 bits, (408 + 31) / 32 = 13
  // words, so 52 bytes.
  std::uint64_t row_size = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  // Summed in 64 bits, so a pixel offset near the 32-bit limit cannot wrap and pass the test
  // against the size.
  std::uint64_t end =
      pixels_at + row_size * static_cast<std::uint64_t>(height < 0 ? -height : height);
  return pixels_at >= kFileHeaderSize + info_size && end <= bmp.size();
}

// The picture of a BMP blob as 32-bit ARGB; null when it cannot be read.
SDL_Surface* LoadBmp(std::span<const unsigned char> bmp) {
  if (!IsPlausibleBmp(bmp)) return nullptr;
  // The header check bounds what the reader needs far below the stream's int size.
  std::size_t readable = std::min<std::size_t>(bmp.size(), INT_MAX);
  SDL_RWops* stream = SDL_RWFromConstMem(bmp.data(), static_cast<int>(readable));
  if (stream == nullptr) return nullptr;
  // The 1 makes SDL close the stream itself, also on failure, so it must not be closed again here.
  SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
  if (loaded == nullptr) return nullptr;
  // Makes a new surface, so the loaded one is freed whether or not the conversion worked; a failed
  // conversion is passed on as null.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  return argb;
}

void FreeIcons() {
  for (auto& [id, surface] : Icons()) SDL_FreeSurface(surface);
  Icons().clear();
}

// A null cursor is stored as well, so the id is valid although it shows nothing.
CursorId AddCursor(SDL_Cursor* cursor) {
  CursorId id = next_cursor++;
  Cursors()[id] = cursor;
  return id;
}

void Push(WindowId window, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam,
          std::string text = {}) {
  WindowMessage m;
  m.window = window;
  m.message = message;
  m.wparam = wparam;
  m.lparam = lparam;
  m.text = std::move(text);
  PostWindowMessage(std::move(m));
}

// x goes in the low 16 bits and y in the next 16, each cut to 16 bits: (-1, 5) gives 0x5FFFF.
// Readers must take each half as a signed 16-bit value to get negative coordinates back.
std::int64_t PackPoint(int x, int y) {
  return static_cast<std::int64_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                   static_cast<std::uint32_t>(x & 0xFFFF));
}

// Reads the buttons and modifiers as SDL knows them at translation, not as stored in the event.
std::uint64_t MouseKeyState() {
  std::uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
  SDL_Keymod mods = SDL_GetModState();
  std::uint64_t state = 0;
  if (buttons & SDL_BUTTON_LMASK) state |= kMouseLeft;
  if (buttons & SDL_BUTTON_RMASK) state |= kMouseRight;
  if (buttons & SDL_BUTTON_MMASK) state |= kMouseMiddle;
  if (buttons & SDL_BUTTON_X1MASK) state |= kMouseExtra1;
  if (buttons & SDL_BUTTON_X2MASK) state |= kMouseExtra2;
  if (mods & KMOD_SHIFT) state |= kMouseShift;
  if (mods & KMOD_CTRL) state |= kMouseControl;
  return state;
}

// The virtual-key code of a key, 0 for keys the engine has no code for.
std::uint32_t VirtualKey(SDL_Keycode key, SDL_Scancode scancode) {
  // Letters and digits go by the keycode and so follow the keyboard layout, while function and
  // keypad keys go by scancode. C gives 0x43 and F3 gives 0x72. SDL numbers the keypad 1 to 9 and
  // then 0, so keypad 0 has its own case below.
  if (key >= SDLK_a && key <= SDLK_z) return 0x41 + static_cast<std::uint32_t>(key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return 0x30 + static_cast<std::uint32_t>(key - SDLK_0);
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
    return 0x70 + static_cast<std::uint32_t>(scancode - SDL_SCANCODE_F1);
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
    return 0x61 + static_cast<std::uint32_t>(scancode - SDL_SCANCODE_KP_1);
  switch (key) {
    case SDLK_BACKSPACE:
      return 0x08;
    case SDLK_TAB:
      return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return 0x0D;
    // Left and right modifiers share one code. For Ctrl and Alt, the extended flag from
    // IsExtendedKey still tells the right key from the left.
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return 0x11;
    case SDLK_LALT:
    case SDLK_RALT:
      return 0x12;
    case SDLK_PAUSE:
      return 0x13;
    case SDLK_CAPSLOCK:
      return 0x14;
    case SDLK_ESCAPE:
      return 0x1B;
    case SDLK_SPACE:
      return 0x20;
    case SDLK_PAGEUP:
      return 0x21;
    case SDLK_PAGEDOWN:
      return 0x22;
    case SDLK_END:
      return 0x23;
    case SDLK_HOME:
      return 0x24;
    case SDLK_LEFT:
      return 0x25;
    case SDLK_UP:
      return 0x26;
    case SDLK_RIGHT:
      return 0x27;
    case SDLK_DOWN:
      return 0x28;
    case SDLK_PRINTSCREEN:
      return 0x2C;
    case SDLK_INSERT:
      return 0x2D;
    case SDLK_DELETE:
      return 0x2E;
    case SDLK_KP_0:
      return 0x60;
    case SDLK_KP_MULTIPLY:
      return 0x6A;
    case SDLK_KP_PLUS:
      return 0x6B;
    case SDLK_KP_MINUS:
      return 0x6D;
    case SDLK_KP_PERIOD:
      return 0x6E;
    case SDLK_KP_DIVIDE:
      return 0x6F;
    case SDLK_NUMLOCKCLEAR:
      return 0x90;
    case SDLK_SCROLLLOCK:
      return 0x91;
    case SDLK_SEMICOLON:
      return 0xBA;
    case SDLK_EQUALS:
      return 0xBB;
    case SDLK_COMMA:
      return 0xBC;
    case SDLK_MINUS:
      return 0xBD;
    case SDLK_PERIOD:
      return 0xBE;
    case SDLK_SLASH:
      return 0xBF;
    case SDLK_BACKQUOTE:
      return 0xC0;
    case SDLK_LEFTBRACKET:
      return 0xDB;
    case SDLK_BACKSLASH:
      return 0xDC;
    case SDLK_RIGHTBRACKET:
      return 0xDD;
    case SDLK_QUOTE:
      return 0xDE;
    default:
      return 0;
  }
}

bool IsExtendedKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_RCTRL:
    case SDLK_RALT:
    case SDLK_INSERT:
    case SDLK_DELETE:
    case SDLK_HOME:
    case SDLK_END:
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN:
    case SDLK_LEFT:
    case SDLK_RIGHT:
    case SDLK_UP:
    case SDLK_DOWN:
    case SDLK_KP_ENTER:
    case SDLK_KP_DIVIDE:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_PRINTSCREEN:
      return true;
    default:
      return false;
  }
}

// Posts one key message and, for some keys, a character after it. Alt with F4 down gives
// kMsgSysKeyDown with code 0x73 and the Alt flag set.
void TranslateKey(const SDL_KeyboardEvent& e) {
  std::uint32_t vk = VirtualKey(e.keysym.sym, e.keysym.scancode);
  bool down = e.type == SDL_KEYDOWN;
  bool is_alt = vk == 0x12;
  // Updated before alt_held is worked out, so Alt's own press already counts as held.
  if (is_alt) alt_down = down;
  if (vk == 0) return;
  std::uint32_t lparam = 1;
  if (IsExtendedKey(e.keysym.sym)) lparam |= kKeyExtended;
  bool alt_held = alt_down || (SDL_GetModState() & KMOD_ALT) != 0;
  // The release of Alt itself goes without the Alt flag, though it is still sent as a system key
  // through is_alt.
  if (alt_held && (!is_alt || down)) lparam |= kKeyAltDown;
  // An auto-repeat and a release both follow a key that was already down.
  if (!down || e.repeat) lparam |= kKeyWasDown;
  if (!down) lparam |= kKeyReleased;
  // With Alt held, and for F10 and Alt itself, the system sees the key first.
  bool system = alt_held || is_alt || vk == 0x79;
  std::uint32_t message =
      down ? (system ? kMsgSysKeyDown : kMsgKeyDown) : (system ? kMsgSysKeyUp : kMsgKeyUp);
  Push(e.windowID, message, vk, lparam);
  // Only a plain press while text input is on goes further; printable text comes separately
  // through TranslateText.
  if (!down || system || SDL_IsTextInputActive() == SDL_FALSE) return;
  // The control characters that typing makes, as the system's translation of keys gives them.
  std::uint32_t character = 0;
  if (vk == 0x08 || vk == 0x09 || vk == 0x0D || vk == 0x1B) character = vk;
  // Ctrl with a letter gives 1 to 26: for C, 0x43 - 0x41 + 1 = 3.
  if ((e.keysym.mod & KMOD_CTRL) != 0 && vk >= 'A' && vk <= 'Z') character = vk - 'A' + 1;
  // Escape ends the composition, so text that follows counts as ordinary characters.
  if (vk == 0x1B) ime_composing = false;
  if (character != 0) Push(e.windowID, kMsgChar, character, lparam);
}

// Decodes UTF-8 and posts one message per code point, with values above 0xFFFF kept whole and not
// split in two. For the bytes C3 A9, the lead keeps 3, and (3 << 6) | 0x29 gives 0xE9.
void TranslateText(const SDL_TextInputEvent& e) {
  const std::uint32_t message = ime_composing ? kMsgImeChar : kMsgChar;
  // Cleared after one use, so only the text right after a composition is sent as its result.
  ime_composing = false;
  const std::string text = e.text;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut off at the end of the text is left out, which keeps the inner loop within the
    // string.
    if (i + length > text.size()) break;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    std::uint32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    Push(e.windowID, message, code, 1);
    i += length;
  }
}

// Reports the first file between begin and complete; a file that comes outside such a pair is
// always reported.
void TranslateDrop(const SDL_DropEvent& e) {
  switch (e.type) {
    case SDL_DROPBEGIN:
      in_drop = true;
      drop_reported = false;
      break;
    case SDL_DROPCOMPLETE:
      in_drop = false;
      break;
    case SDL_DROPFILE:
      if (e.file == nullptr) break;
      if (!in_drop || !drop_reported) Push(e.windowID, kMsgDropFiles, 0, 0, e.file);
      drop_reported = true;
      // SDL leaves the name to the receiver to free. Push has copied it into the message's text by
      // now, and files that go unreported are freed here too.
      SDL_free(e.file);
      break;
    default:
      // Dropped text is not reported, but its memory must be released all the same.
      SDL_free(e.file);
      break;
  }
}

void TranslateButton(const SDL_MouseButtonEvent& e) {
  // SDL also makes mouse events out of touches. Fingers have their own translation, so taking
  // these as well would report a touch twice.
  if (e.which == SDL_TOUCH_MOUSEID) return;
  bool down = e.type == SDL_MOUSEBUTTONDOWN;
  // Two quick clicks give down, up, double click, up. Further quick clicks count as double clicks
  // too, as their count is above 2.
  bool twice = down && e.clicks >= 2;
  std::uint32_t message = 0;
  std::uint64_t extra = 0;
  switch (e.button) {
    case SDL_BUTTON_LEFT:
      message = twice ? kMsgLeftButtonDoubleClick : down ? kMsgLeftButtonDown : kMsgLeftButtonUp;
      break;
    case SDL_BUTTON_RIGHT:
      message = twice ? kMsgRightButtonDoubleClick : down ? kMsgRightButtonDown : kMsgRightButtonUp;
      break;
    case SDL_BUTTON_MIDDLE:
      message = twice  ? kMsgMiddleButtonDoubleClick
                : down ? kMsgMiddleButtonDown
                       : kMsgMiddleButtonUp;
      break;
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
      message = twice ? kMsgExtraButtonDoubleClick : down ? kMsgExtraButtonDown : kMsgExtraButtonUp;
      // Both extra buttons share their messages; the upper half tells them apart, 0x10000 for the
      // first and 0x20000 for the second.
      extra = static_cast<std::uint64_t>(e.button == SDL_BUTTON_X1 ? 1 : 2) << 16;
      break;
    default:
      return;
  }
  Push(e.windowID, message, MouseKeyState() | extra, PackPoint(e.x, e.y));
}

// Unlike the other mouse messages, the wheel carries the pointer's place on the desktop, asked for
// now and not taken from the event. A vertical and a horizontal turn in one event give two
// messages.
void TranslateWheel(const SDL_MouseWheelEvent& e) {
  int x = 0;
  int y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  // A flipped wheel reports opposite signs; this turns them back, so a direction always means the
  // same.
  int sign = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
  if (e.y != 0) {
    // Going through 16 unsigned bits keeps a negative turn inside its own half. Widened directly,
    // its sign would fill all the bits above.
    auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(e.y * sign * kWheelNotch));
    Push(e.windowID, kMsgMouseWheel, MouseKeyState() | (static_cast<std::uint64_t>(delta) << 16),
         PackPoint(x, y));
  }
  if (e.x != 0) {
    auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(e.x * sign * kWheelNotch));
    Push(e.windowID, kMsgMouseHorizontalWheel,
         MouseKeyState() | (static_cast<std::uint64_t>(delta) << 16), PackPoint(x, y));
  }
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
  SDL_Window* window = SDL_GetWindowFromID(e.windowID);
  int w = 0;
  int h = 0;
  // The size is the window's present one, so several queued size events can all carry the final
  // size. A window SDL no longer knows gives 0 x 0.
  if (window != nullptr) SDL_GetWindowSize(window, &w, &h);
  switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
      Push(e.windowID, kMsgSize, kSizeRestored, PackPoint(w, h));
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      Push(e.windowID, kMsgSize, kSizeMaximised, PackPoint(w, h));
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      Push(e.windowID, kMsgSize, kSizeMinimised, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Push(e.windowID, kMsgActivate, 1, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      alt_down = false;
      Push(e.windowID, kMsgActivate, 0, 0);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      Push(e.windowID, kMsgPaint, 0, 0);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Push(e.windowID, kMsgClose, 0, 0);
      break;
    default:
      break;
  }
}

// Tells only that a display is named in the environment; whether it can be reached shows when
// InitVideo tries it.
bool HasDisplay() {
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace

void TranslateSystemEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(e.key);
      break;
    case SDL_TEXTINPUT:
      TranslateText(e.text);
      break;
    case SDL_TEXTEDITING:
      // An editing event with empty text means that no composition is left, so later text is sent
      // as ordinary characters.
      ime_composing = e.edit.text[0] != '\0';
      Push(e.edit.windowID, kMsgImeComposition, static_cast<std::uint64_t>(e.edit.start), 0,
           e.edit.text);
      break;
    case SDL_MOUSEMOTION:
      // Moves made from touches are skipped, as their buttons are in TranslateButton.
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      // As on Windows, the window under the pointer picks the cursor before it hears of the move.
      if (e.motion.windowID != 0)
        Push(e.motion.windowID, kMsgSetCursor, e.motion.windowID,
             static_cast<std::int64_t>((kMsgMouseMove << 16) | kHitClient));
      Push(e.motion.windowID, kMsgMouseMove, MouseKeyState(), PackPoint(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      TranslateButton(e.button);
      break;
    case SDL_MOUSEWHEEL:
      TranslateWheel(e.wheel);
      break;
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(e.window);
      break;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
      TranslateDrop(e.drop);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      TranslateFingerEvent(e.tfinger);
      break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
      // Window 0 marks a message that belongs to no window, as with the display change below.
      Push(0, kMsgDeviceChange, 0, 0);
      break;
    case SDL_DISPLAYEVENT: {
      int w = 0;
      int h = 0;
      GetScreenSize(w, h);
      Push(0, kMsgDisplayChange, 32, PackPoint(w, h));
      break;
    }
    default:
      break;
  }
}

bool IsQuitMessageQueued() {
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.mutex);
  return std::any_of(queue.messages.begin(), queue.messages.end(),
                     [](const WindowMessage& m) { return m.message == kMsgQuit; });
}

// May be called again at no cost once the video runs. The hints have to be set before
// SDL_InitSubSystem, which reads them while it starts.
bool InitVideo() {
  if (video_started) return true;
  // Keeps SDL from taking over the interrupt and termination signals, which reach the program
  // through IsQuitSignalled.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // A button released outside the window still reaches the key state (a knob's drag ends on it).
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "1");
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  // An explicit choice in the environment wins; the offscreen driver is picked only when neither a
  // driver nor a display is named.
  if ((chosen == nullptr || *chosen == '\0') && !HasDisplay())
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    // A display that is named but not reachable: carry on without one.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  }
  video_started = true;
  window_thread = std::this_thread::get_id();
  ApplyFileDropState();
  return true;
}

// The modules that draw into windows let go first, then the cursors and the remaining windows, and
// SDL's video last, as all of these need it alive. Messages already queued stay there.
void QuitVideo() {
  // Icons are plain surfaces that can be made without the video, so they are freed even if it
  // never started.
  FreeIcons();
  if (!video_started) return;
  CloseAllDialogWindows();
  CloseAllSurfaceWindows();
  ReleaseOverlayHost();
  FreeCursors();
  // The surface windows have already removed their own entries through DestroyTopWindow, so none
  // is destroyed twice.
  for (auto& [id, window] : Windows()) SDL_DestroyWindow(window);
  Windows().clear();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_started = false;
}

bool IsWindowThread() { return video_started && std::this_thread::get_id() == window_thread; }

std::string VideoDriverName() {
  const char* name = video_started ? SDL_GetCurrentVideoDriver() : nullptr;
  return name != nullptr ? name : "";
}

bool IsHeadless() {
  std::string name;
  if (video_started) {
    name = VideoDriverName();
  } else {
    // Not started yet: judge by what starting would choose.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr) name = chosen;
    if (name.empty() && !HasDisplay()) return true;
  }
  return name == "offscreen" || name == "dummy";
}

// Starts the video on first use, so the first caller's thread becomes the window thread. The
// window is made hidden and needs ShowTopWindow.
WindowId CreateTopWindow(std::string_view title_utf8, int x, int y, int client_width,
                         int client_height) {
  if (!InitVideo()) return 0;
  // The view need not end in a zero byte, which SDL's call requires, hence the copy.
  std::string title(title_utf8);
  SDL_Window* window =
      SDL_CreateWindow(title.c_str(), x, y, client_width, client_height, SDL_WINDOW_HIDDEN);
  if (window == nullptr) return 0;
  WindowId id = SDL_GetWindowID(window);
  Windows()[id] = window;
  return id;
}

// Unknown ids are ignored, so a second call does no harm. Messages for the window that are already
// queued are not removed.
void DestroyTopWindow(WindowId window) {
  SDL_Window* w = Find(window);
  if (w == nullptr) return;
  SDL_DestroyWindow(w);
  Windows().erase(window);
}

void ShowTopWindow(WindowId window, bool show) {
  if (SDL_Window* w = Find(window)) show ? SDL_ShowWindow(w) : SDL_HideWindow(w);
}

bool IsExistingWindow(WindowId window) { return Find(window) != nullptr; }

bool IsWindowShown(WindowId window) {
  SDL_Window* w = Find(window);
  return w != nullptr && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0;
}

bool IsWindowMinimised(WindowId window) {
  SDL_Window* w = Find(window);
  return w != nullptr && (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) != 0;
}

void MinimiseTopWindow(WindowId window) {
  if (SDL_Window* w = Find(window)) SDL_MinimizeWindow(w);
}

bool SetTopWindowTitle(WindowId window, std::string_view title_utf8) {
  SDL_Window* w = Find(window);
  if (w == nullptr) return false;
  SDL_SetWindowTitle(w, std::string(title_utf8).c_str());
  return true;
}

void RaiseTopWindow(WindowId window) {
  if (SDL_Window* w = Find(window)) SDL_RaiseWindow(w);
}

void MoveTopWindow(WindowId window, int x, int y) {
  if (SDL_Window* w = Find(window)) SDL_SetWindowPosition(w, x, y);
}

// Both values are 0 for an unknown window, which cannot be told from a window at the origin.
void GetTopWindowPosition(WindowId window, int& x, int& y) {
  x = y = 0;
  if (SDL_Window* w = Find(window)) SDL_GetWindowPosition(w, &x, &y);
}

void GetClientSize(WindowId window, int& width, int& height) {
  width = height = 0;
  if (SDL_Window* w = Find(window)) SDL_GetWindowSize(w, &width, &height);
}

void SetMaximumClientSize(WindowId window, int width, int height) {
  if (SDL_Window* w = Find(window)) SDL_SetWindowMaximumSize(w, width, height);
}

void SetScreenSaverAllowed(bool allowed) {
  if (!video_started) return;
  allowed ? SDL_EnableScreenSaver() : SDL_DisableScreenSaver();
}

void SetTextInputActive(bool active) {
  if (!video_started) return;
  active ? SDL_StartTextInput() : SDL_StopTextInput();
  // Switching text input off also ends the composition; otherwise the next text would wrongly
  // count as its result.
  if (!active) ime_composing = false;
}

bool IsTextInputActive() { return video_started && SDL_IsTextInputActive() == SDL_TRUE; }

void SetTextInputArea(WindowId window, int x, int y, int width, int height) {
  // The system places the input method's windows by the window that has the keyboard.
  if (!video_started || Find(window) == nullptr) return;
  SDL_Rect area{x, y, width, height};
  SDL_SetTextInputRect(&area);
}

void SetFileDropEnabled(bool enabled) {
  file_drop_enabled = enabled;
  // A drop cut short by the switch may never send its complete event, so the state starts afresh.
  in_drop = false;
  if (video_started) ApplyFileDropState();
}

WindowId GetFocusWindow() {
  SDL_Window* w = video_started ? SDL_GetKeyboardFocus() : nullptr;
  return w == nullptr ? 0 : SDL_GetWindowID(w);
}

// Always gives a positive size: the first display's, or 800 x 600 when the video is off or SDL
// cannot tell.
void GetScreenSize(int& width, int& height) {
  SDL_DisplayMode mode;
  if (video_started && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    width = mode.w;
    height = mode.h;
  } else {
    width = 800;
    height = 600;
  }
}

void PostWindowMessage(WindowId window, std::uint32_t message, std::uint64_t wparam,
                       std::int64_t lparam) {
  WindowMessage m;
  m.window = window;
  m.message = message;
  m.wparam = wparam;
  m.lparam = lparam;
  PostWindowMessage(std::move(m));
}

// Open to any thread, but not to signal handlers, since it locks and allocates. The message is
// queued before the flag is read, while the waiter sets the flag before it looks at the queue; one
// of the two thus always notices the other, and no message is slept through.
void PostWindowMessage(WindowMessage message) {
  Queue& queue = TheQueue();
  {
    std::lock_guard lock(queue.mutex);
    queue.messages.push_back(std::move(message));
  }
  if (waiting_for_messages.load()) WakeMessageWait();
}

// The quit takes its turn in the queue, so messages posted before it are still read first.
void PostQuit(int exit_code) {
  PostWindowMessage(0, kMsgQuit, static_cast<std::uint64_t>(exit_code), 0);
}

// Takes the oldest message out of the queue, despite its name, and never blocks for one. System
// events are translated first, so their messages can be returned by this same call.
bool PeekWindowMessage(WindowMessage& out) {
  if (video_started) DispatchPendingEvents();
  // A video present that another thread asked for is carried out by every message pump.
  RunPendingVideoPresent();
  Queue& queue = TheQueue();
  std::unique_lock lock(queue.mutex);
  // The channel once the queue has run dry: one look per pass of the reader.
  if (queue.messages.empty()) {
    // The lock is let go for the look at the channel because posting takes the same mutex and
    // would block for good.
    lock.unlock();
    PollInstanceChannel();
    lock.lock();
  }
  if (queue.messages.empty()) {
    // A quit signal is answered only when no message is left. It is never queued, so each later
    // call on an empty queue returns it again while the signal stays set.
    if (!IsQuitSignalled()) return false;
    out = WindowMessage{};
    out.message = kMsgQuit;
    return true;
  }
  out = std::move(queue.messages.front());
  queue.messages.pop_front();
  return true;
}

// True when there may be something to read, false when the time ran out. It takes no message out,
// and true does not promise one, as an event may translate into nothing.
bool WaitForWindowMessage(std::uint32_t timeout_ms) {
  waiting_for_messages.store(true);
  // Clears the flag on every way out, the early returns included.
  struct Done {
    ~Done() { waiting_for_messages.store(false); }
  } done;
  {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    // The flag is already set here, so a message posted after this look writes the wake-up and
    // ends the wait below.
    if (!queue.messages.empty() || IsVideoPresentPending()) return true;
  }
  const bool window_events = video_started && !IsHeadless();
  if (video_started) {
    // The window system's wait below gathers its events first itself.
    if (!window_events) SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  }
  // The wake-up first, then the channel.
  std::vector<int> descriptors = {MessageWakeDescriptor()};
  AppendInstanceChannelDescriptors(descriptors);
  std::vector<pollfd> watched;
  for (int fd : descriptors) watched.push_back({fd, POLLIN, 0});
  bool arrived = false;
  if (window_events) {
    SDL_Window* any = Windows().empty() ? nullptr : Windows().begin()->second;
    arrived = WaitForWindowSystem(any, watched, timeout_ms);
  } else {
    const std::uint64_t start = GetMonotonicNanoseconds();
    for (;;) {
      // Worked out anew on each turn, so interruptions do not stretch the wait: with 500 ms asked
      // for and 120 passed, poll gets 380.
      const std::uint64_t passed_ms = (GetMonotonicNanoseconds() - start) / 1000000;
      const std::uint32_t left =
          passed_ms >= timeout_ms ? 0 : timeout_ms - static_cast<std::uint32_t>(passed_ms);
      const int ready = poll(watched.data(), watched.size(), static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      arrived = ready > 0;
      break;
    }
  }
  // Without this the descriptor would stay readable and each later wait would return at once.
  if (watched[0].revents != 0) DrainMessageWake();
  return arrived;
}

void ReplyToMessage(const WindowMessage& message, std::int64_t result) {
  // A reply of 0 means that nobody waits for an answer.
  if (message.reply != 0) AnswerInstanceRequest(message.reply, result);
}

// Throws away everything queued, a waiting quit message included.
void ClearMessageQueue() {
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.mutex);
  queue.messages.clear();
}

// Makes a square icon of size x size, with size from 1 to 256, and returns 0 on failure. Other
// pictures are stretched to fit, each side on its own, so one of 48 x 32 loses its proportions. No
// video is needed.
IconId CreateIconFromBmp(std::span<const unsigned char> bmp, int size) {
  if (size < 1 || size > kMaxPictureSide) return 0;
  SDL_Surface* picture = LoadBmp(bmp);
  if (picture == nullptr) return 0;
  if (picture->w != size || picture->h != size) {
    SDL_Surface* scaled =
        SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (scaled != nullptr && SDL_SoftStretchLinear(picture, nullptr, scaled, nullptr) != 0) {
      SDL_FreeSurface(scaled);
      scaled = nullptr;
    }
    // The original is freed whether or not the scaling worked; a null result is caught just below.
    SDL_FreeSurface(picture);
    picture = scaled;
    if (picture == nullptr) return 0;
  }
  IconId id = next_icon++;
  Icons()[id] = picture;
  return id;
}

int GetIconSize(IconId icon) {
  auto it = Icons().find(icon);
  // Icons are square by construction, so the width is enough.
  return it == Icons().end() ? 0 : it->second->w;
}

void SetWindowIcon(WindowId window, IconId icon) {
  SDL_Window* w = Find(window);
  auto it = Icons().find(icon);
  // SDL keeps a copy of the picture, so the icon may be freed first.
  if (w != nullptr && it != Icons().end()) SDL_SetWindowIcon(w, it->second);
}

// Makes the arrow once and returns the same id until FreeCursors. A failure is not remembered, so
// the next call tries again.
CursorId LoadArrowCursor() {
  if (!video_started) return 0;
  if (arrow_cursor != 0) return arrow_cursor;
  SDL_Cursor* arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  // Drivers without cursors (offscreen, dummy) have nothing to show and need nothing.
  if (arrow == nullptr && !IsHeadless()) return 0;
  arrow_cursor = AddCursor(arrow);
  return arrow_cursor;
}

CursorId CreateCursorFromBmp(std::span<const unsigned char> bmp, int hot_x, int hot_y) {
  if (!video_started) return 0;
  SDL_Surface* picture = LoadBmp(bmp);
  if (picture == nullptr) return 0;
  // The hot spot must be a pixel of the picture: for 32 x 32, 0 to 31 each way. Cursors are not
  // scaled, so it refers to the picture as loaded.
  bool hot_spot_inside = hot_x >= 0 && hot_x < picture->w && hot_y >= 0 && hot_y < picture->h;
  SDL_Cursor* cursor = hot_spot_inside ? SDL_CreateColorCursor(picture, hot_x, hot_y) : nullptr;
  SDL_FreeSurface(picture);
  // As with the arrow, a driver without cursors gets an id that shows nothing.
  if (!hot_spot_inside || (cursor == nullptr && !IsHeadless())) return 0;
  return AddCursor(cursor);
}

void SetActiveCursor(CursorId cursor) {
  if (cursor == active_cursor) return;
  auto it = Cursors().find(cursor);
  // An unknown id leaves the current cursor as it is.
  if (it == Cursors().end()) return;
  // A null cursor becomes the active one without a call to SDL, so GetActiveCursor answers the
  // same on drivers that show none.
  if (it->second != nullptr) SDL_SetCursor(it->second);
  active_cursor = cursor;
}

CursorId GetActiveCursor() { return active_cursor; }

void FreeCursors() {
  for (auto& [id, cursor] : Cursors())
    if (cursor != nullptr) SDL_FreeCursor(cursor);
  Cursors().clear();
  // The ids are forgotten with the cursors, so LoadArrowCursor makes a new arrow and does not
  // return an id that names nothing.
  arrow_cursor = 0;
  active_cursor = 0;
}

}  // namespace kve::platform

namespace kve::platform {

// The codes are SDL's own as plain integers; the result is 0 for keys without a virtual-key code.
std::uint32_t VirtualKeyOfKeyEvent(std::int32_t keycode, std::int32_t scancode) {
  return VirtualKey(static_cast<SDL_Keycode>(keycode), static_cast<SDL_Scancode>(scancode));
}
SDL_Window* FindSdlWindow(WindowId window) { return Find(window); }

// The caller owns the renderer. Without a display the accelerated try is skipped; with one, its
// failure leads to the software renderer as well.
SDL_Renderer* CreateWindowRenderer(SDL_Window* window) {
  if (window == nullptr) return nullptr;
  SDL_Renderer* renderer = nullptr;
  if (!IsHeadless()) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (renderer == nullptr) {
    // The window's surface in main memory, not in a texture of yet another renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  return renderer;
}

}  // namespace kve::platform
