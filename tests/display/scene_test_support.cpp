/*
 * Gives the display tests a small scene in plain memory. MakeScene builds a manager and hands it a
 * texture surrounded by guard bytes, Compose lets the manager draw into it, and Pixel and
 * GuardsIntact read the result back. The objects defined here paint flat colours or record how
 * they were rendered, and InstallTestClass makes the manager create them in place of its own
 * classes. The manager and the bitmaps are reached through global pointers that the display
 * classes pick up when attached, so each change of a pointer is followed by a new attach.
 */
#include "tests/display/scene_test_support.h"

#include <algorithm>
#include <cstring>

#include "display/manager/display_object_functions.h"
#include "display/scene/object_manager.h"
#include "graphics/image_library.h"

namespace kve::testing {
namespace {

// Copies the bytes, so the row needs no particular alignment. The caller keeps x and y inside the
// view.
std::uint32_t ReadPixel(const ImageDescriptor& view, std::uint32_t x, std::uint32_t y) {
  std::uint32_t v = 0;
  std::memcpy(&v, view.Row(y) + std::size_t{x} * 4, 4);
  return v;
}

void WritePixel(const ImageDescriptor& view, std::uint32_t x, std::uint32_t y, std::uint32_t v) {
  std::memcpy(view.Row(y) + std::size_t{x} * 4, &v, 4);
}

// Halves the sum of each of the three colour bytes, rounding down, and leaves the top byte 0. 0xFF
// over 0 gives 0x7F.
std::uint32_t Average(std::uint32_t a, std::uint32_t b) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift;
  return out;
}

}  // namespace

PaintObject::PaintObject(std::uint32_t type, std::uint32_t serial, std::uint32_t colour,
                         std::uint32_t width, std::uint32_t height, bool translucent)
    : CDspObj(type, serial, 1), colour_(colour), translucent_(translucent) {
  SetSize(width, height);
  SetDisplayState(1);
}

// Fills the whole view it is given, which is why the local rectangle is not needed. A translucent
// object averages with the pixels already there, so its result shows the drawing order.
void PaintObject::Render(const ImageDescriptor& view, const PixelRect&,
                         std::uint32_t depth_key) const {
  ++renders_;
  std::uint32_t colour = colour_;
  // Adds the index of the depth being drawn to the colour, so a pixel tells which of the object's
  // depths painted it.
  if (multi_depth_) colour += FindDepthIndex(depth_key);
  for (std::uint32_t y = 0; y < view.height; ++y) {
    for (std::uint32_t x = 0; x < view.width; ++x)
      WritePixel(view, x, y, translucent_ ? Average(ReadPixel(view, x, y), colour) : colour);
  }
}

void RecordingObject::Render(const ImageDescriptor& view, const PixelRect& local,
                             std::uint32_t depth_key) const {
  // The lock lets renders on several threads append to one list; the order of the entries is then
  // not fixed.
  std::lock_guard lock(mutex_);
  calls_.push_back({view.width, view.height, local, depth_key});
}

std::vector<RenderCall> RecordingObject::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Claims its target for as long as it lives. The target must not be null and must outlive the
// knob, as the destructor calls it again.
TestKnob::TestKnob(std::uint32_t serial, CDspObj* target)
    : CDspObj(kObjectKnob, serial, 1), target_(target) {
  target_->ClaimOwner(this);
}

TestKnob::~TestKnob() { target_->ReleaseOwner(this); }

void SceneTest::MakeScene(std::uint32_t band_area, DCDstrbtdPrcssng* pool) {
  // Allows a test to build a second scene with other bands or another pool. The call is virtual,
  // so a derived fixture's override runs here too.
  TearDown();
  BuildImageTables();
  manager_ = std::make_unique<DCDspObjMngr>(0, band_area, pool);
  SetDspObjMngr(manager_.get());
  CDspObj::AttachManager();
  manager_->SetScreenFormat(kScreenWidth, kScreenHeight, kPixel24, band_area);
  // Each row is kGuard bytes longer than its pixels, and as many follow the last row. FillTexture
  // writes pixels only, so the guards keep their value until something draws too far.
  pitch_ = kScreenWidth * 4 + kGuard;
  texture_.assign(std::size_t{pitch_} * kScreenHeight + kGuard, kGuardByte);
  FillTexture(0);
  const ScreenTexture texture{texture_.data(), static_cast<std::int32_t>(pitch_), kScreenWidth,
                              kScreenHeight};
  manager_->SetScreenTexture(&texture);
}

void SceneTest::TearDown() {
  // The manager goes before the objects the test owns, so it never holds one that is already
  // destroyed. With no scene built these steps do nothing harmful, which MakeScene relies on.
  manager_.reset();
  owned_.clear();
  SetDspObjMngr(nullptr);
  CDspObj::AttachManager();
  SetGlobalDisplayOffset(0, 0);
}

std::uint32_t SceneTest::Pixel(std::uint32_t x, std::uint32_t y) const {
  std::uint32_t v = 0;
  std::memcpy(&v, &texture_[std::size_t{y} * pitch_ + std::size_t{x} * 4], 4);
  return v;
}

void SceneTest::FillTexture(std::uint32_t value) {
  for (std::uint32_t y = 0; y < kScreenHeight; ++y) {
    for (std::uint32_t x = 0; x < kScreenWidth; ++x)
      std::memcpy(&texture_[std::size_t{y} * pitch_ + std::size_t{x} * 4], &value, 4);
  }
}

bool SceneTest::GuardsIntact() const {
  for (std::uint32_t y = 0; y < kScreenHeight; ++y) {
    for (std::uint32_t i = kScreenWidth * 4; i < pitch_; ++i) {
      if (texture_[std::size_t{y} * pitch_ + i] != kGuardByte) return false;
    }
  }
  for (std::size_t i = std::size_t{pitch_} * kScreenHeight; i < texture_.size(); ++i) {
    if (texture_[i] != kGuardByte) return false;
  }
  return true;
}

std::int32_t SceneTest::Compose(std::vector<PixelRect>* rects) {
  std::vector<PixelRect> drawn(DCDspObjMngr::kDirtyMaximum);
  std::int32_t count = 0;
  EXPECT_EQ(manager_->UpdateScreen(&count, drawn.data()), 1u);
  // A negative count is returned to the caller as it is, but taken as no rectangles when copying.
  if (rects != nullptr) rects->assign(drawn.begin(), drawn.begin() + std::max(count, 0));
  return count;
}

void BitmapSceneTest::SetUp() {
  SceneTest::SetUp();
  AttachBitmaps(&graphics_);
}

void BitmapSceneTest::TearDown() {
  // The scene goes first, while its objects can still reach the bitmaps.
  SceneTest::TearDown();
  AttachBitmaps(nullptr);
}

void BitmapSceneTest::AttachBitmaps(DCGraphicMngr* graphics) {
  SetGraphicMngr(graphics);
  DCDspObjMngr::AttachBitmapTable();
  CDspObj::AttachBitmapTable();
}

void BitmapSceneTest::MakeBitmap(std::int32_t number, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t format,
                                 const std::function<std::uint32_t(int, int)>& pixel) {
  ASSERT_EQ(graphics_.CreateBitmap(number, static_cast<std::int32_t>(width),
                                   static_cast<std::int32_t>(height), format),
            1u);
  const ImageDescriptor image = Bitmap(number);
  // Stores the low bytes of the value, at most the four it has: 200 in an 8-bit bitmap becomes the
  // single byte 200.
  const std::uint32_t bytes = std::min<std::uint32_t>(image.bytes_per_pixel, 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t v = pixel(static_cast<int>(x), static_cast<int>(y));
      std::memcpy(image.Row(y) + std::size_t{x} * image.bytes_per_pixel, &v, bytes);
    }
  }
}

void BitmapSceneTest::MakeDistanceMap(std::int32_t number, std::uint32_t width,
                                      std::uint32_t height) {
  ASSERT_EQ(graphics_.CreateBitmap(number, static_cast<std::int32_t>(width),
                                   static_cast<std::int32_t>(height), kPixelVectorDistance),
            1u);
  const ImageDescriptor map = Bitmap(number);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Three 16-bit values per pixel: x 3, y 2 gives 1200, 600 and 5. The first wraps from x 164
      // on, the second from y 219 on.
      const std::uint16_t values[3] = {static_cast<std::uint16_t>(x * 400),
                                       static_cast<std::uint16_t>(y * 300),
                                       static_cast<std::uint16_t>((x + y) % 12)};
      std::memcpy(map.Row(y) + std::size_t{x} * 6, values, 6);
    }
  }
}

ImageDescriptor BitmapSceneTest::Bitmap(std::int32_t number) {
  ImageDescriptor image;
  graphics_.GetBitmapDescriptor(&image, number);
  return image;
}

// Replaces the pool's factory, so it affects objects created afterwards. With both sizes 0 the
// object becomes 8 x 8; with just one of them 0 nothing is made, which lets a test provoke a
// failed creation. A knob ignores the size but needs a target in its set-up.
void InstallTestClass(DCDspObjMngr& manager, PoolKind pool, std::uint32_t type,
                      std::uint32_t colour) {
  DisplayObjectClass test_class;
  test_class.make = [type, colour](std::uint32_t serial,
                                   const ObjectSetup& setup) -> std::unique_ptr<CDspObj> {
    // A size of 0 stands for a set-up that refuses its values.
    if ((setup.width == 0) != (setup.height == 0)) return nullptr;
    if (type == kObjectKnob) return std::make_unique<TestKnob>(serial, setup.target);
    const std::uint32_t w = setup.width != 0 ? setup.width : 8;
    const std::uint32_t h = setup.height != 0 ? setup.height : 8;
    return std::make_unique<PaintObject>(type, serial, colour, w, h);
  };
  manager.SetObjectClass(pool, std::move(test_class));
}

}  // namespace kve::testing
