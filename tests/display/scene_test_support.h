// A small scene for the display tests: a display-object manager over a 64 x 48 screen whose
// texture has guard bytes around every row, and test objects that paint an id colour over their
// rectangle (opaque, or half over what lies beneath), record what they are asked to draw, draw
// once per depth key, or stand in for the classes that later pools make (a knob that holds its
// target, an effector of a chosen kind); and the same scene with a bitmap table.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj.h"
#include "display/objects/dsp_obj_effector.h"
#include "display/scene/object_manager.h"
#include "graphics/graphic_mngr.h"

namespace kve::testing {

inline constexpr std::uint32_t kScreenWidth = 64;
inline constexpr std::uint32_t kScreenHeight = 48;

// Paints its rectangle in its colour; a translucent one averages the colour with the pixels
// beneath. A multi-depth one draws, for each depth key, its colour plus the key's index.
class PaintObject : public CDspObj {
 public:
  PaintObject(std::uint32_t type, std::uint32_t serial, std::uint32_t colour, std::uint32_t width,
              std::uint32_t height, bool translucent = false);

  void Render(const ImageDescriptor& view, const PixelRect& local,
              std::uint32_t depth_key) const override;
  bool IsMultiDepth() const override { return multi_depth_; }
  void SetMultiDepth(bool on) { multi_depth_ = on; }

  std::uint32_t colour() const { return colour_; }
  int renders() const { return renders_.load(); }

 private:
  std::uint32_t colour_;
  bool translucent_;
  bool multi_depth_ = false;
  mutable std::atomic<int> renders_{0};
};

// What Render was asked for.
struct RenderCall {
  std::uint32_t width;
  std::uint32_t height;
  PixelRect local;
  std::uint32_t depth_key;
};

// Records every Render and counts Invalidate; draws nothing.
class RecordingObject : public CDspObj {
 public:
  RecordingObject(std::uint32_t type, std::uint32_t serial) : CDspObj(type, serial, 1) {}
  void Render(const ImageDescriptor& view, const PixelRect& local,
              std::uint32_t depth_key) const override;
  void Invalidate() override {
    ++invalidations;
    CDspObj::Invalidate();
  }
  void Notify(std::uint32_t code, std::uint32_t, std::uint32_t) override {
    notifications.push_back(code);
  }
  std::vector<RenderCall> calls() const;

  int invalidations = 0;
  std::vector<std::uint32_t> notifications;

 private:
  mutable std::mutex mutex_;
  mutable std::vector<RenderCall> calls_;
};

// A knob that holds its target as owner for its life, as knobs do.
class TestKnob : public CDspObj {
 public:
  TestKnob(std::uint32_t serial, CDspObj* target);
  ~TestKnob() override;

 private:
  CDspObj* target_;
};

class TestEffector : public CDspObjEffector {
 public:
  TestEffector(std::uint32_t serial, std::uint32_t kind) : CDspObjEffector(serial) {
    SetKind(kind);
  }
};

// The manager over a 64 x 48 format-1 screen with a texture attached, published for the objects.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeScene(0, nullptr); }
  void TearDown() override;
  // A new manager (the old one goes first).
  void MakeScene(std::uint32_t band_area, DCDstrbtdPrcssng* pool);

  DCDspObjMngr& manager() { return *manager_; }
  // The texture pixel (BGRX as a number).
  std::uint32_t Pixel(std::uint32_t x, std::uint32_t y) const;
  void FillTexture(std::uint32_t value);
  bool GuardsIntact() const;
  // Puts a test-owned object into the screen's display list (or multi-depth list).
  template <typename T>
  T* Place(std::unique_ptr<T> object) {
    T* placed = object.get();
    manager_->GetObjectManager().AddObject(placed);
    owned_.push_back(std::move(object));
    return placed;
  }
  // Composes the dirty parts: the count and the rectangles.
  std::int32_t Compose(std::vector<PixelRect>* rects = nullptr);

  std::unique_ptr<DCDspObjMngr> manager_;
  std::vector<std::uint8_t> texture_;
  std::vector<std::unique_ptr<CDspObj>> owned_;

 private:
  static constexpr std::uint32_t kGuard = 8;
  static constexpr std::uint8_t kGuardByte = 0xA5;
  std::uint32_t pitch_ = 0;
};

// The scene with a bitmap table published for the objects, and bitmaps made pixel by pixel.
class BitmapSceneTest : public SceneTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Publishes the table (or none) to the display objects.
  static void AttachBitmaps(DCGraphicMngr* graphics);
  // A bitmap filled by a function of the pixel position (the low bytes of its value).
  void MakeBitmap(std::int32_t number, std::uint32_t width, std::uint32_t height,
                  std::uint32_t format, const std::function<std::uint32_t(int, int)>& pixel);
  // A distance map whose offsets and distances vary over it.
  void MakeDistanceMap(std::int32_t number, std::uint32_t width, std::uint32_t height);
  ImageDescriptor Bitmap(std::int32_t number);

  DCGraphicMngr graphics_;
};

// Installs a maker that puts test objects into a pool.
void InstallTestClass(DCDspObjMngr& manager, PoolKind pool, std::uint32_t type,
                      std::uint32_t colour = 0x00112233);

}  // namespace kve::testing
