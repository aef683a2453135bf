/*
 * Draws the demo's still pictures and movie frames in memory from a few shape fillers. Each
 * picture starts as a transparent buffer; the fillers work out a coverage per pixel and pass it to
 * one blending routine, which also clips at the borders. Shapes are painted back to front, so the
 * order of the calls decides what hides what. Full scenes end with alpha forced to 255, while the
 * figure and the window frame keep theirs.
 */
#include "demo/demo_pictures.h"

#include <algorithm>
#include <cmath>

namespace kve::demo {
namespace {

struct Colour {
  double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

std::uint8_t Channel(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

Image Blank(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.bgra.assign(static_cast<std::size_t>(width) * height * 4, 0);
  return image;
}

// Blends the colour over the pixel with the coverage (0..1), alpha accumulating as "over".
void Paint(Image& image, int x, int y, const Colour& c, double coverage) {
  // Shapes may run past the image because pixels outside it are dropped here. Dropping zero
  // coverage also keeps `out` above zero for the division below.
  if (x < 0 || y < 0 || x >= image.width || y >= image.height || coverage <= 0) return;
  coverage = std::min(coverage, 1.0);
  std::uint8_t* p = &image.bgra[(static_cast<std::size_t>(y) * image.width + x) * 4];
  const double a = p[3] / 255.0;
  const double out = coverage + a * (1 - coverage);
  // Dividing by the new alpha keeps the colour straight, not premultiplied: half coverage on an
  // empty pixel stores the full colour with alpha 128, and on an opaque pixel the mean of both
  // colours.
  const auto blend = [&](std::uint8_t old, double value) {
    return Channel((value * coverage + old * a * (1 - coverage)) / out);
  };
  p[0] = blend(p[0], c.b);
  p[1] = blend(p[1], c.g);
  p[2] = blend(p[2], c.r);
  p[3] = Channel(out * 255);
}

void FillRect(Image& image, int left, int top, int width, int height, const Colour& c) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) Paint(image, x, y, c, 1.0);
  }
}

// An ellipse whose edge fades over `soft` pixels.
void FillEllipse(Image& image, double cx, double cy, double rx, double ry, const Colour& c,
                 double soft) {
  for (int y = static_cast<int>(cy - ry - soft); y <= cy + ry + soft; ++y) {
    for (int x = static_cast<int>(cx - rx - soft); x <= cx + rx + soft; ++x) {
      const double dx = (x + 0.5 - cx) / rx;
      const double dy = (y + 0.5 - cy) / ry;
      // Roughly the distance in pixels to the outline, positive inside and exact for a circle.
      // With radius 70 and soft 24, coverage is 1 at 58 pixels from the centre, 0.5 at 70 and 0 at
      // 82.
      const double edge = (1 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry);
      Paint(image, x, y, c, std::clamp(edge / soft + 0.5, 0.0, 1.0));
    }
  }
}

// A rectangle with rounded corners whose edge fades over `soft` pixels.
void FillRoundRect(Image& image, double left, double top, double width, double height,
                   double radius, const Colour& c, double soft) {
  for (int y = static_cast<int>(top - soft); y <= top + height + soft; ++y) {
    for (int x = static_cast<int>(left - soft); x <= left + width + soft; ++x) {
      const double px = x + 0.5;
      const double py = y + 0.5;
      // How far the pixel centre lies beyond the centres of the corner arcs, zero between them.
      // With left and top 0, radius 18 and soft 1.5, the first pixel has 17.5 both ways, an edge
      // of about -6.75, and stays unpainted.
      const double qx = std::max({left + radius - px, px - (left + width - radius), 0.0});
      const double qy = std::max({top + radius - py, py - (top + height - radius), 0.0});
      const double edge = radius - std::sqrt(qx * qx + qy * qy);
      const double inside =
          std::min({edge, px - left, left + width - px, py - top, top + height - py});
      Paint(image, x, y, c, std::clamp(inside / soft + 0.5, 0.0, 1.0));
    }
  }
}

void Opaque(Image& image) {
  for (std::size_t i = 3; i < image.bgra.size(); i += 4) image.bgra[i] = 255;
}

const Colour kSkyTop{24, 36, 92};
const Colour kSkyHorizon{246, 160, 96};

void DrawSky(Image& image, int left, int top, int width, int height) {
  for (int y = 0; y < height; ++y) {
    const double t = static_cast<double>(y) / std::max(1, height - 1);
    // Squaring t holds the dark blue longer: halfway down, the colour is only a quarter of the way
    // to orange.
    const Colour row = Mix(kSkyTop, kSkyHorizon, t * t);
    for (int x = 0; x < width; ++x) Paint(image, left + x, top + y, row, 1.0);
  }
}

}  // namespace

Image SkyPicture() {
  Image image = Blank(kScreenWidth, kScreenHeight);
  DrawSky(image, 0, 0, kScreenWidth, kScreenHeight);
  FillEllipse(image, 560, 430, 70, 70, {255, 226, 170}, 24);
  FillEllipse(image, 560, 430, 46, 46, {255, 244, 214}, 2);
  // Far hills.
  for (int x = 0; x < kScreenWidth; ++x) {
    // Rows count downwards, so a smaller h is a higher hill; the two waves keep it between 426 and
    // 514.
    const double h = 470 + 30 * std::sin(x / 90.0) + 14 * std::sin(x / 31.0 + 1);
    for (int y = static_cast<int>(h); y < kScreenHeight; ++y) {
      Paint(image, x, y, {60, 52, 88}, 1.0);
    }
  }
  Opaque(image);
  return image;
}

Image RoomPicture() {
  Image image = Blank(kScreenWidth, kScreenHeight);
  FillRect(image, 0, 0, kScreenWidth, 440, {214, 196, 168});  // wall
  for (int x = 0; x < kScreenWidth; x += 40) FillRect(image, x, 0, 2, 440, {200, 180, 150});
  FillRect(image, 0, 440, kScreenWidth, 160, {122, 84, 56});  // floor
  for (int y = 450; y < kScreenHeight; y += 30)
    FillRect(image, 0, y, kScreenWidth, 2, {104, 70, 46});
  FillRect(image, 0, 428, kScreenWidth, 14, {96, 64, 44});  // skirting
  FillRect(image, 470, 70, 250, 210, {92, 70, 54});         // window frame
  // The gradient is fitted to the height passed in, so the window shows the whole range from blue
  // to orange. The bars must come after it or the sky would cover them.
  DrawSky(image, 482, 82, 226, 186);
  FillRect(image, 592, 82, 6, 186, {92, 70, 54});
  FillRect(image, 482, 172, 226, 6, {92, 70, 54});
  FillRect(image, 60, 120, 220, 14, {120, 86, 60});  // shelf
  FillRect(image, 80, 84, 30, 36, {176, 60, 56});
  FillRect(image, 116, 92, 24, 28, {60, 110, 160});
  FillRect(image, 146, 78, 18, 42, {70, 140, 90});
  FillEllipse(image, 230, 104, 18, 16, {230, 210, 120}, 1.5);
  FillRoundRect(image, 420, 360, 300, 26, 6, {140, 96, 62}, 1.5);  // table
  FillRect(image, 440, 386, 16, 110, {120, 82, 52});
  FillRect(image, 684, 386, 16, 110, {120, 82, 52});
  FillEllipse(image, 520, 350, 26, 12, {236, 236, 240}, 1.5);  // cup
  Opaque(image);
  return image;
}

Image CharacterPicture() {
  Image image = Blank(220, 380);
  const double soft = 3.0;
  FillRoundRect(image, 50, 150, 120, 220, 40, {70, 96, 170}, soft);   // coat
  FillRoundRect(image, 88, 150, 44, 120, 10, {236, 236, 244}, soft);  // collar
  FillEllipse(image, 110, 160, 22, 12, {200, 60, 70}, soft);          // ribbon
  FillEllipse(image, 110, 88, 58, 64, {70, 46, 40}, soft);            // hair
  FillEllipse(image, 110, 100, 46, 50, {250, 222, 200}, soft);        // face
  FillRoundRect(image, 62, 40, 96, 40, 18, {70, 46, 40}, soft);       // fringe
  FillEllipse(image, 92, 104, 6, 8, {50, 40, 60}, 1.2);               // eyes
  FillEllipse(image, 128, 104, 6, 8, {50, 40, 60}, 1.2);
  FillEllipse(image, 110, 128, 8, 3, {210, 110, 110}, 1.2);  // mouth
  return image;
}

Image WindowFramePicture() {
  Image image = Blank(kWindowWidth, kWindowHeight);
  FillRoundRect(image, 2, 2, kWindowWidth - 4, kWindowHeight - 4, 18, {236, 232, 250}, 1.5);
  // Inset by 4 with a radius 4 smaller, so the corner arcs share their centres and the light
  // border left showing is 4 pixels wide all round.
  FillRoundRect(image, 6, 6, kWindowWidth - 12, kWindowHeight - 12, 14, {20, 24, 48}, 1.5);
  // The panel is translucent: the scene shows through it.
  for (std::size_t i = 3; i < image.bgra.size(); i += 4) {
    const std::size_t pixel = i / 4;
    const int x = static_cast<int>(pixel % kWindowWidth);
    const int y = static_cast<int>(pixel / kWindowWidth);
    // The dark panel starts at 6 but this area at 9, so a thin rim beside the border keeps its
    // opacity; inside, 255 becomes 200.
    const bool inner = x > 8 && y > 8 && x < kWindowWidth - 9 && y < kWindowHeight - 9;
    if (inner) image.bgra[i] = static_cast<std::uint8_t>(image.bgra[i] * 200 / 255);
  }
  return image;
}

Image OpeningFrame(int index) {
  constexpr int kWidth = kScreenWidth / 2;
  constexpr int kHeight = kScreenHeight / 2;
  constexpr int kSea = 220;
  const double t = static_cast<double>(index) / (kOpeningFrames - 1);
  Image image = Blank(kWidth, kHeight);
  DrawSky(image, 0, 0, kWidth, kHeight);
  // The sun's centre sinks from row 100 to row 250. The sea, painted later, covers row 220 and
  // below, so in the last frame the disc is hidden and only some glow remains.
  const double sun = 100 + 150 * t;
  FillEllipse(image, 150, sun, 36, 36, {255, 226, 170}, 12);
  FillEllipse(image, 150, sun, 24, 24, {255, 244, 214}, 1.5);
  FillRect(image, 0, kSea, kWidth, kHeight - kSea, {40, 52, 96});
  // The sun's light on the water, fading as it sets.
  for (int y = kSea + 4; y < kHeight; y += 8) {
    // Narrows towards the bottom and with time: in the first frame it is 48 at row 224 and 12 at
    // row 296; in the last it is 0 and nothing is drawn.
    const double half = 40 * (1 - t) * (kHeight - y + 20) / (kHeight - kSea);
    FillRect(image, static_cast<int>(150 - half), y, static_cast<int>(2 * half), 2,
             {255, 200, 140});
  }
  FillEllipse(image, 330, kSea + 6, 80, 26, {60, 52, 88}, 1.5);  // the headland
  FillRect(image, 318, 148, 20, 66, {236, 232, 226});            // the lighthouse
  FillRect(image, 318, 170, 20, 8, {176, 60, 56});
  FillRect(image, 314, 132, 28, 14, {176, 60, 56});
  // With 20 frames the lamp is lit from index 12 on (12/19 is about 0.63).
  const bool lit = t > 0.6;
  FillEllipse(image, 328, 139, 6, 5, lit ? Colour{255, 240, 150} : Colour{90, 80, 70}, 1);
  if (lit) FillEllipse(image, 328, 139, 26, 12, {255, 240, 150}, 10);
  Opaque(image);
  return image;
}

// Copies the colours without blending them by alpha, so translucent pixels come out at full
// colour; rows are packed with no padding.
std::vector<std::uint8_t> WithoutAlpha(const Image& image) {
  std::vector<std::uint8_t> out;
  out.reserve(image.bgra.size() / 4 * 3);
  for (std::size_t i = 0; i < image.bgra.size(); i += 4) {
    out.insert(out.end(), {image.bgra[i], image.bgra[i + 1], image.bgra[i + 2]});
  }
  return out;
}

}  // namespace kve::demo
