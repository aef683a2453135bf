// One step of an animated icon set: a 640 x 480 window with 64 units of 48 x 48 (8 x 8, 80
// pixels apart), each changing its frame and turning a tick at every step, on one thread; the
// time of one Update with the window's recomposition of the changed areas. Beside it, pixman
// composites the same 64 images, turned by the same angles (bilinear, over), into a surface of
// the window's size. Afterwards it prints our time / pixman's time.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/ratio_reporter.h"
#include "display/engine/scene_objects.h"
#include "display/icon_sets/animated_icon_set.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj.h"
#include "display/objects/window/dsp_obj_window.h"
#include "foundation/engine/engine_clock.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "platform/system/time.h"

namespace kve {
namespace {

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;
constexpr std::uint32_t kSide = 48;
constexpr std::uint32_t kUnits = 64;
constexpr std::uint32_t kFrames = 4;
// The icon bitmaps take consecutive ids from here, one per frame: 1 to 4.
constexpr std::int32_t kFirstBitmap = 1;
// Angles are fixed point with 16 fraction bits, so a full turn is 360 * 0x10000 = 0x1680000, which
// still fits a signed 32-bit integer.
constexpr std::int32_t kDegree = 0x10000;
// Serves both as the frame interval of a unit and as the clock advance of one step, which is why
// no step passes without work.
constexpr std::uint32_t kTickMs = 4;
// A turn of 360 degrees in 90 ticks: 4 degrees a tick.
constexpr std::uint32_t kPhaseMs = 90 * kTickMs;

// A round, shaded icon on transparent corners; each frame a shade of its own.
void PaintIcon(const ImageDescriptor& image, std::uint32_t frame) {
  // Distances are taken from pixel centres, so the disc is symmetric: the first column has dx =
  // 0.5 - 24 = -23.5. A corner gives 2 * 23.5 * 23.5 = 1104.5, above 24 * 24 = 576, and stays
  // transparent.
  const float r = kSide / 2.0f;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.Row(y));
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - r;
      const float dy = static_cast<float>(y) + 0.5f - r;
      const bool inside = dx * dx + dy * dy < r * r;
      // The mask lets the shade wrap instead of spilling into the alpha byte: x = 47 in frame 3
      // gives 235 + 120 = 355, stored as 99.
      const std::uint32_t shade = (x * 5 + frame * 40) & 0xFF;
      // Alpha is either 255 or 0 with a zero colour, so the pixels read the same as straight or
      // premultiplied alpha. Blue peaks at 0x80 + 60 = 188 and cannot carry into green.
      row[x] =
          inside ? 0xFF000000u | shade << 16 | ((y * 5) & 0xFF) << 8 | (0x80 + frame * 20) : 0u;
    }
  }
}

// Owns everything one benchmark run needs and installs parts of it as process-wide objects, so two
// scenes must not be alive at once.
class IconScene {
 public:
  IconScene() : texture_(std::size_t{kWidth} * kHeight) {
    // The manual clock goes in before the engine clock is reset and anything timed is built; from
    // here on its time moves only through Step.
    platform::SetTickSourceForTesting(&tick_);
    ResetEngineClockForTesting();
    BuildImageTables();
    SetGraphicMngr(&graphics_);
    DCDspObjMngr::AttachBitmapTable();
    CDspObj::AttachBitmapTable();
    DCIPIcon::AttachBitmapTable();
    manager_ = std::make_unique<DCDspObjMngr>(0, 0, nullptr);
    SetDspObjMngr(manager_.get());
    CDspObj::AttachManager();
    DCIPIcon::AttachManager();
    manager_->SetScreenFormat(kWidth, kHeight, kPixel24, 0);
    // The screen is borrowed memory: the pitch is 640 * 4 = 2560 bytes, and texture_ must not be
    // resized while the manager draws into it.
    const ScreenTexture texture{reinterpret_cast<std::uint8_t*>(texture_.data()),
                                static_cast<std::int32_t>(kWidth * 4), kWidth, kHeight};
    manager_->SetScreenTexture(&texture);
    SetClickableObjects(&clickable_);
    manager_->AddDeletionListener(&clickable_);
    for (std::uint32_t f = 0; f < kFrames; ++f) {
      graphics_.CreateBitmap(kFirstBitmap + static_cast<std::int32_t>(f), kSide, kSide, kPixel32);
      ImageDescriptor bitmap;
      graphics_.GetBitmapDescriptor(&bitmap, kFirstBitmap + static_cast<std::int32_t>(f));
      PaintIcon(bitmap, f);
    }
    manager_->CreateWindow(&handle_, kWidth, kHeight);
    manager_->SetWindowDisplayState(handle_, 1);
    auto& window = *static_cast<CDspObjWindow*>(manager_->FindWindow(handle_));
    window.FillBack(0xFF203040);
    window.SetBackVisible(1);

    native_.units.resize(1);
    for (std::uint32_t u = 0; u < kUnits; ++u) {
      // Value-initialised, so the words not set below are zero.
      IconUnitRecordEx unit{};
      auto& w = unit.words;
      w[kUnitValidity] = w[kUnitVisibility] = 1;
      // Unit 9 is in column 1 of row 1, at (96, 68). The last unit starts at (576, 428) and its
      // untilted square ends at (624, 476), inside the window.
      w[kUnitX] = 16 + 80 * (u % 8);
      w[kUnitY] = 8 + 60 * (u / 8);
      w[kUnitOriginX] = w[kUnitOriginY] = kSide / 2;
      w[kUnitFrames] = kFrames;
      w[kUnitInterval] = kTickMs;
      w[kUnitNormal] = kFirstBitmap;
      w[kUnitHover] = w[kUnitSelected] = w[kUnitSelectedHover] = w[kUnitHitMask] = 0xFFFFFFFF;
      w[kUnitMarkers + 2] = w[kUnitMarkers + 5] = 0xFFFFFFFF;
      w[kUnitPhaseCount] = 1;
      // One phase covers the full turn in 360 ms, so a 4 ms step turns a unit by 4 degrees.
      w[kUnitPhases] = static_cast<std::uint32_t>(360 * kDegree);
      w[kUnitPhases + 1] = kPhaseMs;
      // Neighbours start 7 degrees apart, the same offsets as in the pixman benchmark; unit 63
      // starts at 441 degrees, beyond one turn.
      w[kUnitStartAngle] = (u * 7) * static_cast<std::uint32_t>(kDegree);
      native_.units[0].push_back(unit);
    }
    IconGroupRecordEx group{};
    group.unit_count = kUnits;
    group.selected = -1;
    group.exclusive_set = -1;
    group.markers[0] = group.markers[1] = {0, 0, 0xFFFFFFFF};
    // Taken only once all units are pushed, since growth of the vector would move them and leave
    // this pointer dangling. The groups pointer below follows the same rule.
    group.units = native_.units[0].data();
    native_.groups.push_back(group);
    native_.setup.group_count = 1;
    native_.setup.groups = native_.groups.data();
    set_ = std::make_unique<DCIPIconEx>(window, handle_);
    set_->SetupEx(native_.setup);
    // Runs in the constructor so that this first step stays outside the measured loop.
    Step();  // frames and rotation start
  }
  // The icon set goes first because it was built on a window of the manager. The global pointers
  // are then cleared before the members they refer to are destroyed, and AttachManager runs again
  // after the manager pointer changes, as in the constructor.
  ~IconScene() {
    set_.reset();
    manager_.reset();
    SetClickableObjects(nullptr);
    SetDspObjMngr(nullptr);
    CDspObj::AttachManager();
    DCIPIcon::AttachManager();
    SetGraphicMngr(nullptr);
    platform::SetTickSourceForTesting(nullptr);
  }
  // One step: every unit is due a frame and a tick.
  void Step() {
    // The clock has to move before Update, or no new interval would have elapsed.
    tick_.Advance(kTickMs);
    set_->Update();
  }

 private:
  platform::ManualTickSource tick_{1000};
  DCGraphicMngr graphics_;
  std::vector<std::uint32_t> texture_;
  SceneClickableObjects clickable_;
  std::unique_ptr<DCDspObjMngr> manager_;
  std::uint32_t handle_ = 0;
  // Holds the records that the setup points into; as a member declared before set_, it outlives
  // the icon set.
  NativeIconSetupEx native_;
  std::unique_ptr<DCIPIconEx> set_;
};

// The library may call this several times while it settles the iteration count; each call builds a
// fresh scene outside the timed loop.
void BM_IconSetUpdate(benchmark::State& state) {
  IconScene scene;
  for (auto _ : state) scene.Step();
}
BENCHMARK(BM_IconSetUpdate)->Unit(benchmark::kMicrosecond);

// pixman: the 64 images turned about their centres into the window-sized surface.
void BM_PixmanRotatedIcons(benchmark::State& state) {
  std::vector<std::uint32_t> surface(std::size_t{kWidth} * kHeight, 0xFF203040);
  // Sized once up front: the pixman images use these pixels in place, so the vectors must neither
  // move nor die before the images are released.
  std::vector<std::vector<std::uint32_t>> frames(kFrames,
                                                 std::vector<std::uint32_t>(kSide * kSide));
  std::vector<pixman_image_t*> sources;
  for (std::uint32_t f = 0; f < kFrames; ++f) {
    // A descriptor over plain memory lets PaintIcon draw the same pixels here as in the engine's
    // bitmaps.
    ImageDescriptor view{};
    view.width = view.height = kSide;
    view.pitch = static_cast<std::int32_t>(kSide * 4);
    view.format = kPixel32;
    view.bytes_per_pixel = 4;
    view.pixels = reinterpret_cast<std::uint8_t*>(frames[f].data());
    PaintIcon(view, f);
    sources.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, frames[f].data(),
                                               static_cast<int>(kSide * 4)));
    pixman_image_set_filter(sources.back(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
  }
  pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                                    surface.data(), static_cast<int>(kWidth * 4));
  std::uint32_t step = 0;
  for (auto _ : state) {
    ++step;
    for (std::uint32_t u = 0; u < kUnits; ++u) {
      const double degrees = u * 7.0 + step * 4.0;
      const double a = degrees * std::numbers::pi / 180.0;
      // Destination to source: about the image's centre, drawn into its bounding square.
      const double bound = kSide * 1.5;
      const double c = std::cos(a), s = std::sin(a);
      pixman_transform_t t;
      pixman_transform_init_identity(&t);
      // pixman's transform maps destination to source, so this is the inverse of the visible
      // rotation.
      t.matrix[0][0] = pixman_double_to_fixed(c);
      t.matrix[0][1] = pixman_double_to_fixed(s);
      t.matrix[1][0] = pixman_double_to_fixed(-s);
      t.matrix[1][1] = pixman_double_to_fixed(c);
      const double h = bound / 2, r = kSide / 2.0;
      // The translation sends the centre of the 72-pixel square to the centre of the icon: at (36,
      // 36) the rotation terms cancel and leave (24, 24). The square is wide enough for any angle,
      // as the icon's diagonal is about 67.9.
      t.matrix[0][2] = pixman_double_to_fixed(r - c * h - s * h);
      t.matrix[1][2] = pixman_double_to_fixed(r + s * h - c * h);
      pixman_image_t* source = sources[(step + u) % kFrames];
      // Units share the four source images, so the transform must be set anew before each
      // composite.
      pixman_image_set_transform(source, &t);
      // The square is centred on the unit: unit 0 gives 16 + 24 - 36 = 4 across and 8 + 24 - 36 =
      // -4 down. pixman clips what falls outside the surface, and samples outside the icon are
      // transparent.
      const int x = static_cast<int>(16 + 80 * (u % 8) + kSide / 2 - h);
      const int y = static_cast<int>(8 + 60 * (u / 8) + kSide / 2 - h);
      pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, x, y,
                               static_cast<int>(bound), static_cast<int>(bound));
    }
    benchmark::DoNotOptimize(surface.data());
  }
  // Releases only the image objects; the pixels belong to the vectors.
  for (pixman_image_t* source : sources) pixman_image_unref(source);
  pixman_image_unref(target);
}
BENCHMARK(BM_PixmanRotatedIcons)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kve

int main(int argc, char** argv) {
  // The two names must match the registered benchmarks for their times to be paired.
  return kve::bench::RunWithRatios(
      argc, argv,
      {{"64 animated, turning icons: one step", "BM_IconSetUpdate", "BM_PixmanRotatedIcons"}});
}
