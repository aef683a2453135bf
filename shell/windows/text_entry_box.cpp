/*
 * Runs a text box that the engine paints itself over the frame, without a system window. One
 * static State holds the settings, which outlive a box, and the single box. Opening registers
 * Procedure under kBoxWindow; keys, characters, input-method text and presses arrive there, change
 * the model and mark the box's screen rectangle dirty. Painting is separate: RepaintTextEntryBox
 * lays the text out again, scrolls to the caret and sends one overlay picture. CloseTextEntryBox
 * gives back focus, region, procedure and dialog mode, so the box must not be dropped any other
 * way.
 */
#include "shell/windows/text_entry_box.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "interpreter/services/service_hooks.h"
#include "platform/presentation/text_overlay.h"
#include "platform/system/text.h"
#include "platform/window/clipboard.h"
#include "platform/window/key_state.h"
#include "shell/dialogs/dialog_text.h"
#include "shell/frame_presentation.h"
#include "shell/main_window.h"
#include "shell/presentation_services.h"
#include "shell/screen_size_table.h"
#include "shell/windows/text_entry_model.h"

namespace kve {
namespace {

// The address of the box's messages: no window of the system has it (those count up from 1).
constexpr platform::WindowId kBoxWindow = 0x7E000001;
constexpr std::size_t kPresetBytes = 255;
// Caps both what a paste takes from the clipboard and what GetTextEntryText hands back, in UTF-16
// units.
constexpr std::size_t kTextUnits = 1024;

// Virtual keys and characters the box looks at.
constexpr std::uint32_t kKeyTab = 0x09;
constexpr std::uint32_t kKeyShift = 0x10;
constexpr std::uint32_t kKeyEnd = 0x23;
constexpr std::uint32_t kKeyHome = 0x24;
constexpr std::uint32_t kKeyLeft = 0x25;
constexpr std::uint32_t kKeyUp = 0x26;
constexpr std::uint32_t kKeyRight = 0x27;
constexpr std::uint32_t kKeyDown = 0x28;
constexpr std::uint32_t kKeyDelete = 0x2E;
// Ctrl with a letter arrives as a character whose code is the letter's place in the alphabet: C is
// 3, V is 22, X is 24.
constexpr char32_t kCharCopy = 3;
constexpr char32_t kCharBackspace = 8;
constexpr char32_t kCharTab = 9;
constexpr char32_t kCharEnter = 13;
constexpr char32_t kCharPaste = 22;
constexpr char32_t kCharCut = 24;

constexpr platform::OverlayColour kSelection{0x33, 0x99, 0xFF, 160};

// These survive closing. Align, ratio and preset are copied when a box opens, so later changes
// wait for the next box; rgb, ascii_block and close_on_enter are read at use and affect an open
// box at once.
struct Settings {
  std::uint32_t align = 0;
  std::uint32_t ratio = 100;
  std::uint32_t rgb = 0xFFFFFF;
  std::uint32_t ascii_block = 0;
  std::uint32_t close_on_enter = 0;
  std::string preset;
};

// Open and shown are separate: a hidden box keeps its text and can be shown again, while closing
// resets the whole struct.
struct Box {
  bool open = false;
  bool shown = false;
  bool focused = false;
  InclusiveRect rect;
  std::u16string face;
  std::int32_t size = 0;
  bool multiline = false;
  std::uint32_t align = 0;
  std::uint32_t ratio = 100;
  TextEntryModel model;
  float scroll = 0;            // single line: how far the text is moved left
  std::size_t first_line = 0;  // several lines: the top line shown
};

struct State {
  Settings settings;
  Box box;
};

State& S() {
  static State state;
  return state;
}

// The box in display pixels, right and bottom exclusive.
struct Area {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
};

// The rectangle is inclusive, so 1 is added before mapping, not after. If the mapping doubles
// sizes, columns 10 to 19 give edges 20 and 40; mapping 19 and then adding 1 would give 39 and
// lose a pixel.
Area DisplayArea(const Box& b) {
  int left = b.rect.left;
  int top = b.rect.top;
  int right = b.rect.right + 1;
  int bottom = b.rect.bottom + 1;
  MapPoint(left, top, 0);
  MapPoint(right, bottom, 0);
  return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
          static_cast<float>(bottom)};
}

platform::OverlayFont Font(const Box& b) {
  int width = b.size;
  int height = b.size;
  ScaleSizeToDisplay(width, height);
  platform::OverlayFont font;
  font.face = b.face;
  // Keeps the line height at 1 or more even when the display is scaled far down, as OnPress
  // divides by it.
  font.height = static_cast<float>(std::max(height, 1));
  font.width_scale = static_cast<float>(b.ratio) / 100.0f;
  return font;
}

// Where every character of the shown text (the text with the composition at the caret) lies:
// its line and its x from the line's start; lines break at a line feed and, with several lines,
// where a character would pass the box's width.
struct Layout {
  std::u32string shown;
  std::vector<std::size_t> line;  // per position 0..shown.size()
  std::vector<float> x;           // per position
  std::vector<float> line_width;
};

Layout MakeLayout(const Box& b, const platform::OverlayFont& font, float width) {
  Layout l;
  const std::u32string& text = b.model.text();
  const std::size_t caret = b.model.caret();
  l.shown = text.substr(0, caret) + b.model.composition() + text.substr(caret);
  const std::vector<float> advances = platform::MeasureOverlayText(font, l.shown);
  std::size_t line = 0;
  float x = 0;
  for (std::size_t i = 0; i < l.shown.size(); ++i) {
    // The x > 0 test leaves a character wider than the box alone on its line; without it an empty
    // line would come before each such character.
    if (b.multiline && l.shown[i] != U'\n' && x > 0 && x + advances[i] > width) {
      l.line_width.push_back(x);
      ++line;
      x = 0;
    }
    l.line.push_back(line);
    l.x.push_back(x);
    if (l.shown[i] == U'\n') {
      l.line_width.push_back(x);
      ++line;
      x = 0;
    } else {
      x += advances[i];
    }
  }
  // One more entry for the position after the last character, where the caret can stand. It also
  // lets callers read at + 1 for every character, and gives an empty text one line.
  l.line.push_back(line);
  l.x.push_back(x);
  l.line_width.push_back(x);
  return l;
}

// The model's caret as a position of the shown text.
std::size_t ShownCaret(const Box& b) { return b.model.caret() + b.model.composition_caret(); }

float LineOffset(const Box& b, const Layout& l, std::size_t line, float width) {
  const float free = width - l.line_width[line];
  // A single line too long for the box ignores the alignment and follows the scroll position.
  // Otherwise a 120 pixel line in a 200 pixel box leaves 80 free: offset 40 when centred (1), 80
  // when right-aligned (2).
  if (!b.multiline && free < 0) return -b.scroll;
  switch (b.align) {
    case 1:
      return free / 2;
    case 2:
      return free;
    default:
      return b.multiline ? 0 : -b.scroll;
  }
}

// Keeps the caret inside the box: one line scrolls sideways, several lines scroll by lines.
void FollowCaret(Box& b, const Layout& l, const Area& area, float line_height) {
  const std::size_t caret = ShownCaret(b);
  if (b.multiline) {
    const auto visible = static_cast<std::size_t>(
        std::max(1.0f, std::floor(area.height() / std::max(line_height, 1.0f))));
    const std::size_t line = l.line[caret];
    if (line < b.first_line) b.first_line = line;
    if (line >= b.first_line + visible) b.first_line = line + 1 - visible;
    return;
  }
  const float caret_x = l.x[caret];
  if (l.line_width[0] <= area.width()) {
    b.scroll = 0;
  } else if (caret_x - b.scroll > area.width() - 1) {
    // Puts the caret on the last pixel column inside the box: at x 150 in a box 100 wide, scroll
    // becomes 51 and the caret shows at 99.
    b.scroll = caret_x - area.width() + 1;
  } else if (caret_x < b.scroll) {
    b.scroll = caret_x;
  }
}

// Tests open but not shown, because Hide calls it after clearing shown and the frame under the box
// must still be redrawn.
void Invalidate() {
  const Box& b = S().box;
  if (!b.open) return;
  MarkScreenRectDirty(b.rect);
}

void SetFocus(bool on) {
  Box& b = S().box;
  // Calls that change nothing stop here, so the focus window and text input are switched only on a
  // real change and always together.
  if (b.focused == on) return;
  b.focused = on;
  SetKeyboardFocusWindow(on ? kBoxWindow : 0);
  platform::SetTextInputActive(on);
  Invalidate();
}

void SetRegion() {
  const Box& b = S().box;
  // A hidden or closed box gets an empty region, so its old area stops belonging to kBoxWindow.
  if (!b.open || !b.shown) {
    SetChildRegion(kBoxWindow, 0, 0, 0, 0);
    return;
  }
  const Area area = DisplayArea(b);
  SetChildRegion(kBoxWindow, static_cast<int>(area.left), static_cast<int>(area.top),
                 static_cast<int>(area.right), static_cast<int>(area.bottom));
}

// The order matters: shown is cleared first, since SetRegion reads it to empty the region. The box
// must still be open here, or Invalidate would do nothing.
void Hide() {
  Box& b = S().box;
  b.shown = false;
  SetFocus(false);
  SetRegion();
  Invalidate();
}

std::u32string ClipboardInput(bool multiline) {
  const std::optional<std::string> text = platform::GetClipboardUtf8();
  if (!text) return {};
  // What the clipboard holds, as far as the box can read it.
  std::u16string wide = platform::ToUtf16Lossy(platform::CodePage::kUtf8, *text);
  if (wide.size() > kTextUnits) wide.resize(kTextUnits);
  std::u32string input =
      platform::DecodeUtf8(platform::FromUtf16Lossy(platform::CodePage::kUtf8, wide));
  std::u32string kept;
  // Dropping carriage returns turns CR LF into a single line feed: "ab", CR LF, "cd" becomes "ab",
  // line feed, "cd" with several lines, and just "ab" with one.
  for (char32_t c : input) {
    if (c == U'\r') continue;
    // One line takes the text up to its first line break.
    if (c == U'\n' && !multiline) break;
    kept += c;
  }
  return kept;
}

void OnCharacter(char32_t c, bool from_input_method) {
  Box& b = S().box;
  const Settings& s = S().settings;
  // Blocks typed characters 32 to 127 only. Control codes lie below that, so Enter, Backspace and
  // copy keep working, and characters from the input method are exempt.
  if (!from_input_method && s.ascii_block != 0 && c >= 32 && c <= 127) return;
  if (c == kCharTab) return;
  // Enter never adds a line break, even with several lines: it ends the entry by selecting the
  // text and giving up the focus. The text stays readable, since hiding does not close the box.
  if (c == kCharEnter) {
    b.model.SelectAll();
    SetFocus(false);
    if (s.close_on_enter != 0) Hide();
    Invalidate();
    return;
  }
  if (c == kCharCopy || c == kCharCut) {
    const std::u32string selected = c == kCharCut ? b.model.Cut() : b.model.SelectedText();
    // With nothing selected the clipboard keeps what it had.
    if (!selected.empty()) platform::SetClipboardUtf8(platform::EncodeUtf8(selected));
    Invalidate();
    return;
  }
  if (c == kCharBackspace) {
    b.model.Backspace();
    Invalidate();
    return;
  }
  if ((c < 32 && c != kCharPaste) || c == 127) return;
  // The whole of the clipboard's text, or nothing.
  if (c == kCharPaste ? b.model.Insert(ClipboardInput(b.multiline))
                      : b.model.Insert(std::u32string(1, c))) {
    Invalidate();
  }
}

void OnKey(std::uint32_t key) {
  Box& b = S().box;
  if (key == kKeyTab) {
    Hide();
    return;
  }
  const bool shift = platform::IsVirtualKeyDown(kKeyShift);
  const std::size_t caret = b.model.caret();
  switch (key) {
    case kKeyLeft:
      // The caret is unsigned, so Left at position 0 must not subtract.
      b.model.MoveCaret(caret > 0 ? caret - 1 : 0, shift);
      break;
    case kKeyRight:
      b.model.MoveCaret(caret + 1, shift);
      break;
    case kKeyHome:
      b.model.MoveCaret(0, shift);
      break;
    case kKeyEnd:
      b.model.MoveCaret(b.model.text().size(), shift);
      break;
    case kKeyDelete:
      b.model.Delete();
      break;
    case kKeyUp:
    case kKeyDown: {
      if (!b.multiline) break;
      const platform::OverlayFont font = Font(b);
      const Area area = DisplayArea(b);
      const Layout l = MakeLayout(b, font, area.width());
      const std::size_t line = l.line[caret];
      if ((key == kKeyUp && line == 0) || (key == kKeyDown && line + 1 >= l.line_width.size()))
        break;
      const std::size_t target = key == kKeyUp ? line - 1 : line + 1;
      // Looks for the position on the target line closest in x to the caret. With the caret at x
      // 35 and places at 0, 20 and 40, the distances 35, 15 and 5 choose 40; on a tie the earlier
      // position stays. The -1 marks that none has been found yet.
      std::size_t best = caret;
      float best_distance = -1;
      for (std::size_t p = 0; p < l.line.size(); ++p) {
        if (l.line[p] != target) continue;
        const float distance = std::fabs(l.x[p] - l.x[caret]);
        if (best_distance < 0 || distance < best_distance) {
          best = p;
          best_distance = distance;
        }
      }
      b.model.MoveCaret(best, shift);
      break;
    }
    default:
      break;
  }
  Invalidate();
}

// A press in the box: the keyboard to the box and the caret to the nearest place.
void OnPress(const platform::WindowMessage& m) {
  Box& b = S().box;
  // Each coordinate is a signed 16-bit half of lparam, x low and y high; the cast through int16_t
  // keeps negative ones negative.
  const auto px = static_cast<float>(static_cast<std::int16_t>(m.lparam & 0xFFFF));
  const auto py = static_cast<float>(static_cast<std::int16_t>((m.lparam >> 16) & 0xFFFF));
  SetFocus(true);
  const platform::OverlayFont font = Font(b);
  const Area area = DisplayArea(b);
  const Layout l = MakeLayout(b, font, area.width());
  const auto line =
      static_cast<std::size_t>(std::max(0.0f, (py - area.top) / font.height)) + b.first_line;
  std::size_t best = l.shown.size();
  float best_distance = -1;
  const std::size_t wanted_line = std::min(line, l.line_width.size() - 1);
  for (std::size_t p = 0; p < l.line.size(); ++p) {
    if (l.line[p] != wanted_line) continue;
    const float x = area.left + LineOffset(b, l, l.line[p], area.width()) + l.x[p];
    const float distance = std::fabs(x - px);
    if (best_distance < 0 || distance < best_distance) {
      best = p;
      best_distance = distance;
    }
  }
  // Back from the shown text to the text: a press in the composition puts the caret before it.
  const std::size_t caret = b.model.caret();
  const std::size_t composed = b.model.composition().size();
  // With the caret at 3 and a composition of 2 characters, shown positions 4 and 5 go back to 3,
  // and shown position 7 becomes text position 5.
  if (best > caret) best = best <= caret + composed ? caret : best - composed;
  b.model.MoveCaret(best, false);
  Invalidate();
}

std::int64_t Procedure(const platform::WindowMessage& m) {
  Box& b = S().box;
  if (!b.open) return 0;
  switch (m.message) {
    case platform::kMsgKeyDown:
      OnKey(static_cast<std::uint32_t>(m.wparam));
      return 0;
    case platform::kMsgChar:
      OnCharacter(static_cast<char32_t>(m.wparam), false);
      return 0;
    case platform::kMsgImeChar:
      OnCharacter(static_cast<char32_t>(m.wparam), true);
      return 0;
    case platform::kMsgImeComposition:
      b.model.SetComposition(platform::DecodeUtf8(m.text), static_cast<std::size_t>(m.wparam));
      Invalidate();
      return 0;
    case platform::kMsgLeftButtonDown:
    case platform::kMsgLeftButtonDoubleClick:
      OnPress(m);
      return 0;
    default:
      return 0;
  }
}

// Takes the colour as 0xRRGGBB and makes it opaque; the narrowing casts drop the higher bits, so
// 0x3399FF gives 0x33, 0x99 and 0xFF.
platform::OverlayColour TextColour() {
  const std::uint32_t rgb = S().settings.rgb;
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb), 255};
}

}  // namespace

std::uint32_t OpenTextEntryBox(std::int32_t x, std::int32_t y, std::int32_t width,
                               std::int32_t height, std::int32_t font, std::int32_t size,
                               std::int32_t maximum_width, std::uint32_t focus) {
  // All arguments are checked before anything changes, so a refused call, with a code from 1 to 4,
  // leaves a box that is already open as it was.
  if (width < 8 || height < 8 || width > GetScreenWidth() || height > GetScreenHeight()) return 1;
  const std::optional<std::string> face = GetFontFaceName(font);
  if (!face) return 2;
  if (size < 8 || size > 64) return 3;
  if (maximum_width < 1 || maximum_width > 256) return 4;
  // Must come before the struct is overwritten: it releases the old box's focus, which a fresh Box
  // no longer records as held.
  CloseTextEntryBox();
  SetDialogMode(true);
  const Settings& s = S().settings;
  Box& b = S().box;
  b = Box{};
  b.open = true;
  b.shown = true;
  b.rect = {x, y, x + width - 1, y + height - 1};
  b.face = platform::ToUtf16Lossy(platform::CodePage::kUtf8, ToDialogText(*face));
  b.size = size;
  // Whole-number division: at size 24 a height of 47 gives a single line, while 48 gives several.
  b.multiline = height / size >= 2;
  b.align = s.align;
  b.ratio = s.ratio;
  b.model.SetMaximumWidth(static_cast<std::size_t>(maximum_width));
  b.model.SetText(platform::DecodeUtf8(ToDialogText(s.preset)));
  b.model.SelectAll();
  // From here on the box must have open, shown and rect set, because the region, focus and repaint
  // calls read them.
  SetWindowProcedure(kBoxWindow, Procedure);
  SetRegion();
  SetFocus(focus != 0);
  Invalidate();
  return 0;
}

std::uint32_t CloseTextEntryBox() {
  Box& b = S().box;
  if (!b.open) return 0;
  // Comes before the reset below, while the box still knows its rectangle and whether it holds the
  // focus.
  Hide();
  SetWindowProcedure(kBoxWindow, nullptr);
  b = Box{};
  SetDialogMode(false);
  return 0;
}

void ShowTextEntryBox(bool show) {
  Box& b = S().box;
  if (!b.open) return;
  if (!show) {
    Hide();
    return;
  }
  // Showing again does not bring back the focus that Hide took away; a press in the box does.
  b.shown = true;
  SetRegion();
  Invalidate();
}

std::int32_t GetTextEntryText(char* out, std::size_t capacity) {
  const Box& b = S().box;
  if (!b.open) return -1;
  // The result counts UTF-16 units of the text, at most kTextUnits, whereas out receives bytes of
  // the engine's multibyte text. It is therefore not the number of bytes written, and it does not
  // shrink when capacity cuts the copy. A hidden box still answers; -1 means none is open.
  std::u16string wide =
      platform::ToUtf16Lossy(platform::CodePage::kUtf8, platform::EncodeUtf8(b.model.text()));
  if (wide.size() > kTextUnits) wide.resize(kTextUnits);
  if (out != nullptr && capacity > 0) {
    const std::string text = CutAtCharacter(
        FromDialogText(platform::FromUtf16Lossy(platform::CodePage::kUtf8, wide)), capacity - 1);
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = '\0';
  }
  return static_cast<std::int32_t>(wide.size());
}

void SetTextEntryPreset(const char* text) {
  S().settings.preset = text != nullptr ? CutAtCharacter(text, kPresetBytes) : std::string();
}

std::uint32_t SetTextEntryAlign(std::uint32_t align) {
  if (align > 2) return 0;
  S().settings.align = align;
  return 1;
}

std::uint32_t SetTextEntryWidthRatio(std::uint32_t percent) {
  if (percent < 25 || percent > 200) return 0;
  S().settings.ratio = percent;
  return 1;
}

void SetTextEntryColour(std::uint32_t rgb) {
  S().settings.rgb = rgb & 0xFFFFFF;
  Invalidate();
}

void SetTextEntryAsciiBlock(std::uint32_t on) { S().settings.ascii_block = on; }
void SetTextEntryCloseOnEnter(std::uint32_t on) { S().settings.close_on_enter = on; }

// Answers for a hidden box as well; only IsTextEntryBoxShown tells the two apart.
bool GetTextEntryRect(InclusiveRect& out) {
  if (!S().box.open) return false;
  out = S().box.rect;
  return true;
}

bool IsTextEntryBoxOpen() { return S().box.open; }
platform::WindowId GetTextEntryWindow() { return S().box.open ? kBoxWindow : 0; }
bool IsTextEntryBoxShown() { return S().box.open && S().box.shown; }

void RepaintTextEntryBox() {
  Box& b = S().box;
  if (!b.open || !b.shown) return;
  // Set again at each paint, so the region follows a change in how the screen is mapped to the
  // display.
  SetRegion();
  const platform::OverlayFont font = Font(b);
  const Area area = DisplayArea(b);
  const Layout l = MakeLayout(b, font, area.width());
  // Must run before anything is placed, since the placing below uses the scroll and first_line it
  // settles. Presses between paints use the same values and so match what is on screen.
  FollowCaret(b, l, area, font.height);
  platform::OverlayPicture picture;
  picture.clip = {static_cast<int>(area.left), static_cast<int>(area.top),
                  static_cast<int>(area.right), static_cast<int>(area.bottom)};
  const platform::OverlayColour colour = TextColour();
  auto place = [&](std::size_t position, float& x, float& y) {
    const std::size_t line = l.line[position];
    x = area.left + LineOffset(b, l, line, area.width()) + l.x[position];
    y = area.top + (static_cast<float>(line) - static_cast<float>(b.first_line)) * font.height;
  };
  // The selection (of the text; the composition is shown after the caret).
  const std::size_t composed = b.model.composition().size();
  // Text positions from the caret on move past the composition: with the caret at 3 and 2 composed
  // characters, 2 stays 2 and 3 becomes 5.
  auto shown_position = [&](std::size_t p) { return p < b.model.caret() ? p : p + composed; };
  for (std::size_t p = b.model.selection_start(); p < b.model.selection_end(); ++p) {
    const std::size_t at = shown_position(p);
    float x = 0;
    float y = 0;
    place(at, x, y);
    const float next = l.line[at + 1] == l.line[at] ? l.x[at + 1] - l.x[at] : 0;
    picture.rects.push_back({x, y, next, font.height, kSelection});
  }
  // The composition, underlined.
  for (std::size_t i = 0; i < composed; ++i) {
    const std::size_t at = b.model.caret() + i;
    float x = 0;
    float y = 0;
    place(at, x, y);
    picture.rects.push_back({x, y + font.height - 2, l.x[at + 1] - l.x[at], 1, colour});
  }
  // The text, line by line.
  for (std::size_t start = 0; start < l.shown.size();) {
    std::size_t end = start;
    while (end < l.shown.size() && l.line[end] == l.line[start] && l.shown[end] != U'\n') ++end;
    if (end > start) {
      platform::OverlayRun run;
      place(start, run.x, run.y);
      run.text = l.shown.substr(start, end - start);
      run.colour = colour;
      picture.runs.push_back(std::move(run));
    }
    // Skips the line feed that ended a run but no character at a wrapped break, so each pass moves
    // forward, even over empty lines.
    start = end < l.shown.size() && l.shown[end] == U'\n' ? end + 1 : end;
  }
  if (b.focused) {
    float x = 0;
    float y = 0;
    place(ShownCaret(b), x, y);
    picture.rects.push_back({x, y, 2, font.height, colour});
    // Tells the platform where the caret is, so that the input method can place its own window
    // there.
    platform::SetTextInputArea(GetMainWindow(), static_cast<int>(x), static_cast<int>(y), 1,
                               static_cast<int>(font.height));
  }
  platform::DrawOverlay(font, picture);
}

void ResetTextEntryBox() {
  // Closing has to come first: once the state is wiped, the box would count as closed and its
  // focus, procedure and dialog mode would stay set.
  CloseTextEntryBox();
  S() = State{};
}

// The shell's own answers for the box over the frame.
void PresentationServices::RepaintTextEntryBox() { kve::RepaintTextEntryBox(); }
// The kve:: prefix selects the free function; the bare name would find this member and call itself
// without end.
bool PresentationServices::IsTextEntryBoxOpen() { return kve::IsTextEntryBoxOpen(); }

}  // namespace kve
