// The overlay over the presented frame, for the text entry box: runs of text in a face at a
// pixel height, stretched sideways by a factor, and filled rectangles (selection, caret, the
// input method's underline), drawn with Dear ImGui's draw lists into the presenter's renderer
// after the frame and before PresentTarget, clipped to a rectangle. The face's atlas holds
// ASCII, kana, the common Japanese characters and every character drawn or measured so far;
// one that is missing rebuilds it before it is used. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/presentation/presenter.h"

namespace kve::platform {

struct OverlayFont {
  std::u16string face;
  std::uint32_t charset = 1;
  float height = 16;      // pixels
  float width_scale = 1;  // 1 keeps the face's proportions
};

struct OverlayColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
};

struct OverlayRun {
  float x = 0;  // the run's top-left corner in the window's drawing area
  float y = 0;
  std::u32string text;
  OverlayColour colour;
};

struct OverlayRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  OverlayColour colour;
};

struct OverlayPicture {
  PixelBox clip;
  std::vector<OverlayRect> rects;  // drawn first
  std::vector<OverlayRun> runs;
};

// The advance of each character in pixels, stretched as drawn; the height of a line.
std::vector<float> MeasureOverlayText(const OverlayFont& font, std::u32string_view text);
float OverlayLineHeight(const OverlayFont& font);
// false without a presenter.
bool DrawOverlay(const OverlayFont& font, const OverlayPicture& picture);

}  // namespace kve::platform
