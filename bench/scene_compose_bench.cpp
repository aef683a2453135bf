// Composing a typical frame of the scene: a 1920 x 1080 single-picture background and 50 plain
// sprites of 32-bit pictures with varied alpha (drawn with operation 0), through the display-object
// manager into a screen texture, as the shell's frame step does. In one run, side by side:
//  - a frame in which 10% of the screen is dirty (ten rectangles of 192 x 108), and a whole
//    frame, each composed on one worker and on a pool of every logical processor;
//  - pixman composing the same layers over the same regions on one thread (SRC for the
//    background, OVER for each sprite, its pictures premultiplied once beforehand), the
//    yardstick;
//  - memcpy of one whole frame, the yardstick of the memory bandwidth;
//  - a whole frame of the background and 20 of the sprites turned and scaled (bilinear), on one
//    worker and on every one, beside pixman drawing each OVER through its bilinear transform;
//  - a whole frame of a three-layer background (a full-screen picture turned and zoomed, then two
//    32-bit pictures turned and scaled over it, all bilinear), on one worker and on every one,
//    beside pixman drawing the first layer SRC and the others OVER through their transforms;
//  - the idle frame (nothing dirty) at three screen sizes, whose cost must not grow with the
//    screen.
// Afterwards it prints each frame's time, pixman time / our time (goal: above 1) and our time /
// memcpy time (what a frame costs as a fraction of one copy of the frame).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/best_time_reporter.h"
#include "display/backgrounds/dsp_obj_back_ml.h"
#include "display/backgrounds/dsp_obj_back_n.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj_sprite.h"
#include "display/scene/object_manager.h"
#include "foundation/threads/worker_pool.h"
#include "graphics/compose.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "shell/system_info.h"

namespace kve {
namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 4;
constexpr std::uint32_t kSprites = 50;
constexpr std::int32_t kBackgroundBitmap = 1;

constexpr std::uint32_t kRotatedSprites = 20;

// The turn (16.16 degrees) and scale (16.16) of rotated sprite i.
struct RotatedPlace {
  std::int32_t angle;
  std::int32_t scale;
};
RotatedPlace RotationOf(std::uint32_t i) {
  return {static_cast<std::int32_t>((17 + i * 23) % 360) << 16,
          static_cast<std::int32_t>(0xA000 + (i % 5) * 0x2000)};
}

// The layers of the three-layer background: the screen-sized picture, then two 32-bit
// pictures, each turned (16.16 degrees) and scaled (16.16) about its centre, which lands on
// (x, y).
struct LayerPlace {
  std::int32_t angle;
  std::int32_t scale;
  std::int32_t x;
  std::int32_t y;
};
constexpr std::array<LayerPlace, 3> kLayers = {
    {{3 << 16, 0x10CCC, 960, 540}, {15 << 16, 0xE666, 700, 500}, {-30 << 16, 0x14CCC, 1300, 600}}};
constexpr std::int32_t kLayerBitmap = 100;

struct SpritePicture {
  std::vector<std::uint32_t> straight;       // what the sprite draws
  std::vector<std::uint32_t> premultiplied;  // what pixman draws
  std::uint32_t width;
  std::uint32_t height;
  std::int32_t x;
  std::int32_t y;
};

SpritePicture MakePicture(std::mt19937& random, std::uint32_t width, std::uint32_t height) {
  SpritePicture s;
  s.width = width;
  s.height = height;
  s.x = static_cast<std::int32_t>(random() % (kWidth - s.width));
  s.y = static_cast<std::int32_t>(random() % (kHeight - s.height));
  for (std::uint32_t n = 0; n < s.width * s.height; ++n) {
    const std::uint32_t colour = random();
    s.straight.push_back(colour);
    const std::uint32_t a = colour >> 24;
    std::uint32_t pre = a << 24;
    for (int shift = 0; shift < 24; shift += 8)
      pre |= (((colour >> shift) & 0xFF) * a + 127) / 255 << shift;
    s.premultiplied.push_back(pre);
  }
  return s;
}

// The pictures and places of the 50 sprites, the background picture and the two upper layers,
// the same in every run.
struct SceneData {
  std::vector<SpritePicture> sprites;
  std::vector<std::uint32_t> background;
  std::array<SpritePicture, 2> layers;

  SceneData() : background(std::size_t{kWidth} * kHeight) {
    std::mt19937 random(7);
    for (std::uint32_t& p : background) p = random() & 0xFFFFFF;
    for (std::uint32_t i = 0; i < kSprites; ++i) {
      const std::uint32_t width = 96 + random() % 224;
      sprites.push_back(MakePicture(random, width, 96 + random() % 224));
    }
    layers = {MakePicture(random, 800, 600), MakePicture(random, 512, 384)};
  }
};

const SceneData& Data() {
  static const SceneData data;
  return data;
}

// Ten non-overlapping rectangles of 192 x 108: a tenth of the screen.
std::vector<PixelRect> DirtyRegions() {
  std::vector<PixelRect> regions;
  for (std::int32_t i = 0; i < 10; ++i) {
    const std::int32_t x = (i % 5) * 384 + 40;
    const std::int32_t y = (i / 5) * 540 + 200;
    regions.push_back({x, y, x + 191, y + 107});
  }
  return regions;
}

enum class Frame { kPlain, kRotated, kLayers };

// The display-object manager over a screen texture of the size, with the background picture and
// the 50 sprites, composed on a pool of the given workers.
class Scene {
 public:
  // A rotated frame draws the first 20 sprites turned and scaled (bilinear) instead of the 50
  // plain ones; a layered frame has the three-layer background and no sprites.
  Scene(std::uint32_t width, std::uint32_t height, std::uint32_t workers,
        Frame frame = Frame::kPlain)
      : pool_(workers), texture_(std::size_t{width} * height) {
    const bool rotated = frame == Frame::kRotated;
    BuildImageTables();
    SetGraphicMngr(&graphics_);
    DCDspObjMngr::AttachBitmapTable();
    CDspObj::AttachBitmapTable();
    manager_ = std::make_unique<DCDspObjMngr>(0, ComputeBandArea(width, height), &pool_);
    SetDspObjMngr(manager_.get());
    CDspObj::AttachManager();
    manager_->SetScreenFormat(width, height, kPixel24, ComputeBandArea(width, height));
    const ScreenTexture texture{reinterpret_cast<std::uint8_t*>(texture_.data()),
                                static_cast<std::int32_t>(width * 4), width, height};
    manager_->SetScreenTexture(&texture);

    graphics_.CreateBitmap(kBackgroundBitmap, static_cast<std::int32_t>(width),
                           static_cast<std::int32_t>(height), kPixel24);
    ImageDescriptor picture;
    graphics_.GetBitmapDescriptor(&picture, kBackgroundBitmap);
    const SceneData& data = Data();
    for (std::uint32_t y = 0; y < height; ++y)
      std::memcpy(picture.Row(y), &data.background[std::size_t{y % kHeight} * kWidth],
                  std::min(width, kWidth) * 4);
    manager_->SetBackgroundState(1, 1);
    if (frame == Frame::kLayers) {
      SetUpLayers();
      RedrawWhole();
      return;
    }
    static_cast<CDspObjBackN&>(manager_->GetBackground()).SetBitmap(kBackgroundBitmap);

    // Each sprite is a plain sprite of its own 32-bit bitmap, drawn with operation 0.
    for (std::uint32_t i = 0; i < (rotated ? kRotatedSprites : kSprites); ++i) {
      const SpritePicture& s = data.sprites[i];
      const std::int32_t number = kBackgroundBitmap + 1 + static_cast<std::int32_t>(i);
      graphics_.CreateBitmap(number, static_cast<std::int32_t>(s.width),
                             static_cast<std::int32_t>(s.height), kPixel32);
      ImageDescriptor bitmap;
      graphics_.GetBitmapDescriptor(&bitmap, number);
      for (std::uint32_t y = 0; y < s.height; ++y)
        std::memcpy(bitmap.Row(y), &s.straight[std::size_t{y} * s.width], s.width * 4);
      auto* sprite = static_cast<CDspObjSprite*>(manager_->FindSprite(manager_->CreateSprite()));
      if (rotated) {
        const RotatedPlace place = RotationOf(i);
        sprite->SetupTransformed(s.x, s.y, number, static_cast<std::int32_t>(s.width / 2),
                                 static_cast<std::int32_t>(s.height / 2), place.angle, place.scale,
                                 place.scale, 1, kComposeDraw, 0, 0);
      } else {
        sprite->SetupPlain(s.x, s.y, number, kComposeDraw, 0, 0);
      }
      sprite->SetDisplayState(1);
      boxes_.push_back(sprite->GetScreenRect(nullptr));
      offsets_.push_back(sprite->GetBoundingOffset());
    }
    RedrawWhole();
  }
  ~Scene() {
    manager_.reset();
    SetDspObjMngr(nullptr);
    CDspObj::AttachManager();
    SetGraphicMngr(nullptr);
  }

  void RedrawWhole() { manager_->RedrawScreen(); }
  // The background picture and the two upper layers, each drawn turned and scaled about its
  // centre; the upper ones by their alpha.
  void SetUpLayers() {
    manager_->CreateBackground(kBackgroundLayers);
    auto& background = static_cast<CDspObjBackML&>(manager_->GetBackground());
    const SceneData& data = Data();
    for (std::uint32_t layer = 0; layer < kLayers.size(); ++layer) {
      std::int32_t number = kBackgroundBitmap;
      std::int32_t centre_x = kWidth / 2, centre_y = kHeight / 2;
      if (layer > 0) {
        const SpritePicture& s = data.layers[layer - 1];
        number = kLayerBitmap + static_cast<std::int32_t>(layer);
        graphics_.CreateBitmap(number, static_cast<std::int32_t>(s.width),
                               static_cast<std::int32_t>(s.height), kPixel32);
        ImageDescriptor bitmap;
        graphics_.GetBitmapDescriptor(&bitmap, number);
        for (std::uint32_t y = 0; y < s.height; ++y)
          std::memcpy(bitmap.Row(y), &s.straight[std::size_t{y} * s.width], s.width * 4);
        centre_x = static_cast<std::int32_t>(s.width / 2);
        centre_y = static_cast<std::int32_t>(s.height / 2);
      }
      const LayerPlace& place = kLayers[layer];
      background.SetLayerBitmap(layer, number, centre_x << 16, centre_y << 16);
      background.SetLayerTransform(layer, place.angle, place.scale, place.scale, 1);
      background.SetLayerPosition(layer, place.x << 16, place.y << 16);
      background.SetLayerOp(layer, kComposeDraw);
      background.SetLayerLevel(layer, 0);
      background.SetLayerVisible(layer, 1);
    }
  }
  std::int32_t UpdateDirty(const std::vector<PixelRect>& regions) {
    for (PixelRect r : regions) manager_->InvalidateRect(0, r);
    std::int32_t count = 0;
    manager_->UpdateScreen(&count, drawn_.data());
    return count;
  }
  const std::uint32_t* pixels() const { return texture_.data(); }
  // Where each sprite lies, and where its centre falls inside that box.
  const std::vector<PixelRect>& boxes() const { return boxes_; }
  const std::vector<ScreenPoint>& offsets() const { return offsets_; }

 private:
  std::vector<PixelRect> boxes_;
  std::vector<ScreenPoint> offsets_;
  DCDstrbtdPrcssng pool_;
  DCGraphicMngr graphics_;
  std::unique_ptr<DCDspObjMngr> manager_;
  std::vector<std::uint32_t> texture_;
  std::array<PixelRect, DCDspObjMngr::kDirtyMaximum> drawn_{};
};

void BM_SceneDirty(benchmark::State& state, std::uint32_t workers) {
  Scene scene(kWidth, kHeight, workers);
  const std::vector<PixelRect> regions = DirtyRegions();
  for (auto _ : state) {
    if (scene.UpdateDirty(regions) != static_cast<std::int32_t>(regions.size()))
      state.SkipWithError("the dirty frame was not composed in parts");
    benchmark::DoNotOptimize(scene.pixels());
    benchmark::ClobberMemory();
  }
}

void BM_SceneWhole(benchmark::State& state, std::uint32_t workers) {
  Scene scene(kWidth, kHeight, workers);
  for (auto _ : state) {
    scene.RedrawWhole();
    benchmark::DoNotOptimize(scene.pixels());
    benchmark::ClobberMemory();
  }
}

void BM_SceneRotated(benchmark::State& state, std::uint32_t workers) {
  Scene scene(kWidth, kHeight, workers, Frame::kRotated);
  for (auto _ : state) {
    scene.RedrawWhole();
    benchmark::DoNotOptimize(scene.pixels());
    benchmark::ClobberMemory();
  }
}

void BM_SceneLayers(benchmark::State& state, std::uint32_t workers) {
  Scene scene(kWidth, kHeight, workers, Frame::kLayers);
  for (auto _ : state) {
    scene.RedrawWhole();
    benchmark::DoNotOptimize(scene.pixels());
    benchmark::ClobberMemory();
  }
}

void BM_SceneIdle(benchmark::State& state, std::uint32_t width, std::uint32_t height) {
  Scene scene(width, height, GetEngineWorkerCount());
  const std::vector<PixelRect> none;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.UpdateDirty(none));
    benchmark::ClobberMemory();
  }
}

// pixman draws the same layers over the same regions on one thread.
class PixmanScene {
 public:
  PixmanScene() : frame_(std::size_t{kWidth} * kHeight) {
    const SceneData& data = Data();
    background_ =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                 const_cast<std::uint32_t*>(data.background.data()), kWidth * 4);
    target_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, frame_.data(), kWidth * 4);
    auto picture = [](const SpritePicture& s) {
      return pixman_image_create_bits(
          PIXMAN_a8r8g8b8, static_cast<int>(s.width), static_cast<int>(s.height),
          const_cast<std::uint32_t*>(s.premultiplied.data()), static_cast<int>(s.width * 4));
    };
    for (const SpritePicture& s : data.sprites) sprites_.push_back(picture(s));
    layers_ = {picture(data.layers[0]), picture(data.layers[1])};
  }
  ~PixmanScene() {
    for (pixman_image_t* s : sprites_) pixman_image_unref(s);
    for (pixman_image_t* s : layers_) pixman_image_unref(s);
    pixman_image_unref(target_);
    pixman_image_unref(background_);
  }
  void DrawRotated(const std::vector<PixelRect>& boxes, const std::vector<ScreenPoint>& offsets) {
    pixman_image_composite32(PIXMAN_OP_SRC, background_, nullptr, target_, 0, 0, 0, 0, 0, 0, kWidth,
                             kHeight);
    const SceneData& data = Data();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const SpritePicture& s = data.sprites[i];
      const RotatedPlace place = RotationOf(static_cast<std::uint32_t>(i));
      DrawTurned(PIXMAN_OP_OVER, sprites_[i], s.width, s.height, place.angle, place.scale, boxes[i],
                 offsets[i].x, offsets[i].y);
    }
  }
  // The first layer SRC over the whole screen, the others OVER within their boxes.
  void DrawLayers() {
    const SceneData& data = Data();
    const PixelRect screen{0, 0, kWidth - 1, kHeight - 1};
    for (std::size_t layer = 0; layer < kLayers.size(); ++layer) {
      const LayerPlace& place = kLayers[layer];
      if (layer == 0) {
        DrawTurned(PIXMAN_OP_SRC, background_, kWidth, kHeight, place.angle, place.scale, screen,
                   place.x, place.y);
        continue;
      }
      const SpritePicture& s = data.layers[layer - 1];
      PixelRect box = TurnedBox(s.width, s.height, place);
      if (IntersectPixelRect(&box, screen) == 0) continue;
      DrawTurned(PIXMAN_OP_OVER, layers_[layer - 1], s.width, s.height, place.angle, place.scale,
                 box, place.x - box.left, place.y - box.top);
    }
  }
  void Draw(const PixelRect& r) {
    const std::int32_t w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    pixman_image_composite32(PIXMAN_OP_SRC, background_, nullptr, target_, r.left, r.top, 0, 0,
                             r.left, r.top, w, h);
    const SceneData& data = Data();
    for (std::size_t i = 0; i < sprites_.size(); ++i) {
      const SpritePicture& s = data.sprites[i];
      PixelRect part{s.x, s.y, s.x + static_cast<std::int32_t>(s.width) - 1,
                     s.y + static_cast<std::int32_t>(s.height) - 1};
      if (IntersectPixelRect(&part, r) == 0) continue;
      pixman_image_composite32(PIXMAN_OP_OVER, sprites_[i], nullptr, target_, part.left - s.x,
                               part.top - s.y, 0, 0, part.left, part.top,
                               part.right - part.left + 1, part.bottom - part.top + 1);
    }
  }
  const std::uint32_t* pixels() const { return frame_.data(); }

 private:
  // The screen box of a picture turned and scaled about its centre placed at (x, y).
  static PixelRect TurnedBox(std::uint32_t width, std::uint32_t height, const LayerPlace& place) {
    const double a = place.angle / 65536.0 * 3.14159265358979 / 180.0, k = place.scale / 65536.0;
    const double c = std::abs(std::cos(a)) * k, n = std::abs(std::sin(a)) * k;
    const double half_w = (width * c + height * n) / 2, half_h = (width * n + height * c) / 2;
    return {static_cast<std::int32_t>(std::floor(place.x - half_w)),
            static_cast<std::int32_t>(std::floor(place.y - half_h)),
            static_cast<std::int32_t>(std::ceil(place.x + half_w)),
            static_cast<std::int32_t>(std::ceil(place.y + half_h))};
  }
  // Composites the picture into the box through the bilinear transform that turns and scales it
  // about its centre, the centre landing at (ox, oy) inside the box.
  void DrawTurned(pixman_op_t op, pixman_image_t* picture, std::uint32_t width,
                  std::uint32_t height, std::int32_t angle, std::int32_t scale,
                  const PixelRect& box, double ox, double oy) {
    // Box pixel (x, y) samples the picture at the centre plus the turned, unscaled offset.
    const double a = -(angle / 65536.0) * 3.14159265358979 / 180.0;
    const double c = std::cos(a), n = std::sin(a), k = 65536.0 / scale;
    const double cx = width / 2, cy = height / 2;
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(c * k);
    t.matrix[0][1] = pixman_double_to_fixed(n * k);
    t.matrix[0][2] = pixman_double_to_fixed(cx - (ox * c + oy * n) * k);
    t.matrix[1][0] = pixman_double_to_fixed(-n * k);
    t.matrix[1][1] = pixman_double_to_fixed(c * k);
    t.matrix[1][2] = pixman_double_to_fixed(cy - (-ox * n + oy * c) * k);
    pixman_image_set_transform(picture, &t);
    pixman_image_set_filter(picture, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_composite32(op, picture, nullptr, target_, 0, 0, 0, 0, box.left, box.top,
                             box.right - box.left + 1, box.bottom - box.top + 1);
    pixman_image_set_transform(picture, nullptr);
    pixman_image_set_filter(picture, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }

  std::vector<std::uint32_t> frame_;
  pixman_image_t* background_;
  pixman_image_t* target_;
  std::vector<pixman_image_t*> sprites_;
  std::array<pixman_image_t*, 2> layers_;
};

void BM_PixmanDirty(benchmark::State& state) {
  PixmanScene scene;
  const std::vector<PixelRect> regions = DirtyRegions();
  for (auto _ : state) {
    for (const PixelRect& r : regions) scene.Draw(r);
    benchmark::DoNotOptimize(scene.pixels());
    benchmark::ClobberMemory();
  }
}

void BM_PixmanWhole(benchmark::State& state) {
  PixmanScene scene;
  const PixelRect whole{0, 0, kWidth - 1, kHeight - 1};
  for (auto _ : state) {
    scene.Draw(whole);
    benchmark::DoNotOptimize(scene.pixels());
    benchmark::ClobberMemory();
  }
}

// pixman draws the background and the 20 turned sprites, each OVER through its bilinear
// transform into its box, on one thread.
void BM_PixmanRotated(benchmark::State& state) {
  PixmanScene scene;
  std::vector<PixelRect> boxes;
  std::vector<ScreenPoint> offsets;
  {
    const Scene ours(kWidth, kHeight, 1, Frame::kRotated);
    boxes = ours.boxes();
    offsets = ours.offsets();
  }
  for (auto _ : state) {
    scene.DrawRotated(boxes, offsets);
    benchmark::DoNotOptimize(scene.pixels());
    benchmark::ClobberMemory();
  }
}

// pixman draws the three layers on one thread.
void BM_PixmanLayers(benchmark::State& state) {
  PixmanScene scene;
  for (auto _ : state) {
    scene.DrawLayers();
    benchmark::DoNotOptimize(scene.pixels());
    benchmark::ClobberMemory();
  }
}

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<std::uint8_t> from(kFrameBytes, 1), to(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace
}  // namespace kve

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::uint32_t all = kve::GetEngineWorkerCount();
  auto add = [](const std::string& name, auto&&... args) {
    benchmark::RegisterBenchmark(name.c_str(), args...)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  };
  add("BM_MemcpyFrame", kve::BM_MemcpyFrame);
  add("BM_SceneDirty/1", kve::BM_SceneDirty, 1u);
  add("BM_SceneDirty/all", kve::BM_SceneDirty, all);
  add("BM_PixmanDirty", kve::BM_PixmanDirty);
  add("BM_SceneWhole/1", kve::BM_SceneWhole, 1u);
  add("BM_SceneWhole/all", kve::BM_SceneWhole, all);
  add("BM_PixmanWhole", kve::BM_PixmanWhole);
  add("BM_SceneRotated/1", kve::BM_SceneRotated, 1u);
  add("BM_SceneRotated/all", kve::BM_SceneRotated, all);
  add("BM_PixmanRotated", kve::BM_PixmanRotated);
  add("BM_SceneLayers/1", kve::BM_SceneLayers, 1u);
  add("BM_SceneLayers/all", kve::BM_SceneLayers, all);
  add("BM_PixmanLayers", kve::BM_PixmanLayers);
  add("BM_SceneIdle/640x480", kve::BM_SceneIdle, 640u, 480u);
  add("BM_SceneIdle/1920x1080", kve::BM_SceneIdle, 1920u, 1080u);
  add("BM_SceneIdle/3840x2160", kve::BM_SceneIdle, 3840u, 2160u);

  kve::bench::BestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double copy = reporter.Best("BM_MemcpyFrame");
  std::printf("\nA 1920 x 1080 frame, %u sprites (%u workers for \"all\"); times in ms\n",
              kve::kSprites, all);
  std::printf("  %-28s %9s %18s %18s\n", "", "time", "pixman / ours", "ours / memcpy");
  const std::pair<const char*, const char*> rows[] = {
      {"BM_SceneDirty/1", "BM_PixmanDirty"},     {"BM_SceneDirty/all", "BM_PixmanDirty"},
      {"BM_SceneWhole/1", "BM_PixmanWhole"},     {"BM_SceneWhole/all", "BM_PixmanWhole"},
      {"BM_SceneRotated/1", "BM_PixmanRotated"}, {"BM_SceneRotated/all", "BM_PixmanRotated"},
      {"BM_SceneLayers/1", "BM_PixmanLayers"},   {"BM_SceneLayers/all", "BM_PixmanLayers"},
  };
  for (const auto& [ours, pixman] : rows) {
    const double t = reporter.Best(ours);
    if (t <= 0) continue;
    std::printf("  %-28s %9.3f %18.2f %18.2f\n", ours, t, reporter.Best(pixman) / t, t / copy);
  }
  std::printf("  %-28s %9.3f\n", "BM_PixmanDirty", reporter.Best("BM_PixmanDirty"));
  std::printf("  %-28s %9.3f\n", "BM_PixmanWhole", reporter.Best("BM_PixmanWhole"));
  std::printf("  %-28s %9.3f\n", "BM_PixmanRotated", reporter.Best("BM_PixmanRotated"));
  std::printf("  %-28s %9.3f\n", "BM_PixmanLayers", reporter.Best("BM_PixmanLayers"));
  std::printf("  %-28s %9.3f\n", "BM_MemcpyFrame", copy);
  std::printf(
      "\nThe idle frame (nothing dirty), in microseconds: it must not grow with the screen\n");
  for (const char* idle :
       {"BM_SceneIdle/640x480", "BM_SceneIdle/1920x1080", "BM_SceneIdle/3840x2160"})
    std::printf("  %-28s %9.3f\n", idle, reporter.Best(idle) * 1000.0);
  benchmark::Shutdown();
  return 0;
}
