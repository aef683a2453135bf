// The demo's pictures, drawn here from shapes and gradients: each is a plain image of 8-bit
// blue, green, red and alpha channels, top row first, which the build stores in the three
// picture forms the engine loads (raw, BMP and compressed).
#pragma once

#include <cstdint>
#include <vector>

namespace kve::demo {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;  // 4 bytes a pixel
};

inline constexpr int kScreenWidth = 800;
inline constexpr int kScreenHeight = 600;
inline constexpr int kWindowWidth = 760;
inline constexpr int kWindowHeight = 150;

// An evening sky from deep blue at the top to orange at the horizon, with a pale sun.
Image SkyPicture();
// A room: a wall with a window onto the sky, a floor, a shelf and a table.
Image RoomPicture();
// A figure of simple shapes whose edges fade out over a few pixels (straight alpha).
Image CharacterPicture();
// The message-window frame: a dark translucent panel with a light rounded border.
Image WindowFramePicture();

// The opening movie: this many frames of half the screen's size; the demo's build
// (demo/CMakeLists.txt) names as many and plays them ten a second.
inline constexpr int kOpeningFrames = 20;
// Frame `index` of the opening movie: the sun going down into the sea beside a lighthouse, whose
// lamp comes on as the sun sets.
Image OpeningFrame(int index);

// The image's colour channels without alpha (blue, green, red), for the 24-bit forms.
std::vector<std::uint8_t> WithoutAlpha(const Image& image);

}  // namespace kve::demo
