// The text entry box: the one edit box that scripts open over the game screen for name entry and
// the like. It sits at a rectangle given in engine coordinates, draws its text in one of the
// engine's fonts scaled to the display, in a script's colour and alignment on the game's picture
// (drawn over every presented frame, before the present), takes typing and the input method while
// it has the keyboard, and limits its text by display width (full-width characters count two).
// Enter selects everything and gives the keyboard back to the game (hiding the box when asked),
// Tab hides the box. The alignment, width ratio, colour, ASCII block, close-on-Enter and preset
// text are kept between boxes. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/window.h"
#include "shell/display_device.h"

namespace kve {

// 0; 1 when the width or height is below 8 or larger than the screen; 2 when the font number has
// no face; 3 when the size is outside 8..64; 4 when the maximum width is outside 1..256.
std::uint32_t OpenTextEntryBox(std::int32_t x, std::int32_t y, std::int32_t width,
                               std::int32_t height, std::int32_t font, std::int32_t size,
                               std::int32_t maximum_width, std::uint32_t focus);
std::uint32_t CloseTextEntryBox();
void ShowTextEntryBox(bool show);
// The text's length in UTF-16 units (at most 1024 are read), -1 without a box; the text in the
// engine's code page goes to out, cut at a character boundary to fit capacity with its NUL.
std::int32_t GetTextEntryText(char* out, std::size_t capacity);
// The text the next box starts with (cut to 255 bytes at a character boundary).
void SetTextEntryPreset(const char* text);
// 1, or 0 for an alignment above 2 (0 left, 1 centre, 2 right).
std::uint32_t SetTextEntryAlign(std::uint32_t align);
// 1, or 0 outside 25..200 percent.
std::uint32_t SetTextEntryWidthRatio(std::uint32_t percent);
// 0xRRGGBB.
void SetTextEntryColour(std::uint32_t rgb);
void SetTextEntryAsciiBlock(std::uint32_t on);
void SetTextEntryCloseOnEnter(std::uint32_t on);

// The box's rectangle in engine coordinates (inclusive); false without a box.
bool GetTextEntryRect(InclusiveRect& out);
bool IsTextEntryBoxOpen();
// The window that stands for the box (its messages' address); 0 without a box.
platform::WindowId GetTextEntryWindow();
bool IsTextEntryBoxShown();
// Draws the box over the frame about to be presented.
void RepaintTextEntryBox();

// Back to the state at process start (tests).
void ResetTextEntryBox();

}  // namespace kve
