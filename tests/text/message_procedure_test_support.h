// What the message procedure tests share: the message-display fixture with a real display-object
// manager over a small screen, a window with a generated font, a manual engine clock, scripted
// input through the procedure services, and a thread that receives the procedures' results.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj.h"
#include "display/objects/window/dsp_obj_window.h"
#include "foundation/engine/engine_clock.h"
#include "interpreter/run/procedure.h"
#include "interpreter/run/procedure_services.h"
#include "interpreter/services/script_events.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/system/time.h"
#include "tests/text/message_test_support.h"

namespace kve::testing {

class MessageProcedureTest : public MessageTest {
 protected:
  static constexpr std::int32_t kSize = 20;  // full-width advance 20, half-width 10
  static constexpr std::uint32_t kScreenWidth = 320;
  static constexpr std::uint32_t kScreenHeight = 240;

  void SetUp() override {
    MessageTest::SetUp();
    platform::SetTickSourceForTesting(&tick_);
    ResetEngineClockForTesting();
    GetMilliseconds();
    saved_services_ = GetProcedureServices();
    GetProcedureServices().poll_input = [this](std::uint32_t level) {
      polled_level_ = level;
      return input_ ? input_() : 0u;
    };
    manager_ = std::make_unique<DCDspObjMngr>(0, 0, nullptr);
    SetDspObjMngr(manager_.get());
    CDspObj::AttachManager();
    DCDspObjMngr::AttachBitmapTable();
    CDspObj::AttachBitmapTable();
    manager_->SetScreenFormat(kScreenWidth, kScreenHeight, kPixel24, 0);
    texture_.assign(kScreenWidth * kScreenHeight * 4, 0);
    const ScreenTexture texture{texture_.data(), static_cast<std::int32_t>(kScreenWidth * 4),
                                kScreenWidth, kScreenHeight};
    manager_->SetScreenTexture(&texture);
    thread_ = std::make_unique<CThread>(nullptr, 64, 0, 0, false, 0);
    ClearScriptEvents();
    handle_ = NewWindow(200, 100);
  }
  void TearDown() override {
    thread_.reset();
    manager_.reset();
    SetDspObjMngr(nullptr);
    CDspObj::AttachManager();
    DCDspObjMngr::AttachBitmapTable();
    CDspObj::AttachBitmapTable();
    GetProcedureServices() = saved_services_;
    ClearScriptEvents();
    platform::SetTickSourceForTesting(nullptr);
    ResetEngineClockForTesting();
    MessageTest::TearDown();
  }

  // A window of the size with the layout face at kSize.
  std::uint32_t NewWindow(std::uint32_t width, std::uint32_t height) {
    std::uint32_t handle = 0;
    EXPECT_EQ(manager_->CreateWindow(&handle, width, height), 0u);
    EXPECT_EQ(Window(handle).SetFont(kLayoutFace, kSize, 100, 0), 0u);
    return handle;
  }
  CDspObjWindow& Window(std::uint32_t handle) {
    return *static_cast<CDspObjWindow*>(manager_->FindWindow(handle));
  }
  CDspObjWindow& Window() { return Window(handle_); }

  // Moves the engine clock on in readings within the clock's gap limit.
  void Advance(std::uint32_t ms) {
    while (ms > 0) {
      const std::uint32_t step = std::min<std::uint32_t>(ms, 400);
      tick_.Advance(step);
      GetMilliseconds();
      ms -= step;
    }
  }
  std::uint32_t Now() { return static_cast<std::uint32_t>(GetMilliseconds()); }

  // Steps the procedure once a frame of frame_ms until it finishes or limit_ms pass (or the
  // predicate holds before a frame); the time it took.
  std::uint32_t RunUntil(CProcedure& procedure, std::uint32_t frame_ms, std::uint32_t limit_ms,
                         const std::function<bool()>& stop = nullptr) {
    const std::uint32_t start = Now();
    finished_ = false;
    while (Now() - start <= limit_ms) {
      if (stop && stop()) return Now() - start;
      if (procedure.Step() == 1) {
        finished_ = true;
        return Now() - start;
      }
      Advance(frame_ms);
    }
    return Now() - start;
  }

  // The words the procedures pushed, oldest first; the stack is emptied.
  std::vector<std::uint32_t> Pushed() {
    std::vector<std::uint32_t> words(thread_->GetEvaluationIndex());
    for (std::size_t i = words.size(); i > 0; --i) words[i - 1] = thread_->Pop();
    return words;
  }

  // The inked pixels of the text layer within the rectangle (all of it by default).
  std::uint32_t InkedTextPixels(PixelRect rect = {0, 0, 10000, 10000}) {
    const ImageDescriptor& layer = Window().GetTextLayer();
    std::uint32_t count = 0;
    for (std::uint32_t y = 0; y < layer.height; ++y) {
      for (std::uint32_t x = 0; x < layer.width; ++x) {
        const auto ix = static_cast<std::int32_t>(x);
        const auto iy = static_cast<std::int32_t>(y);
        if (ix < rect.left || ix > rect.right || iy < rect.top || iy > rect.bottom) continue;
        count += PixelAt(layer, x, y) >> 24 != 0;
      }
    }
    return count;
  }
  std::vector<std::uint32_t> TextLayerPixels() {
    const ImageDescriptor& layer = Window().GetTextLayer();
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t y = 0; y < layer.height; ++y) {
      for (std::uint32_t x = 0; x < layer.width; ++x) pixels.push_back(PixelAt(layer, x, y));
    }
    return pixels;
  }
  bool PartShown() {
    PixelRect rect;
    return Window().GetPartScreenRect(&rect, 0) != 0;
  }
  // Wait-mark frames of w x h made from two bitmaps.
  void MakeWaitMark(std::int32_t w, std::int32_t h) {
    MakeBitmap(40, w, h, [](int, int) { return 0xFFFF0000u; });
    MakeBitmap(41, w, h, [](int, int) { return 0xFF00FF00u; });
    const std::uint32_t numbers[] = {40, 41};
    std::uint32_t failing = 0;
    ASSERT_EQ(messages::SetMessageWaitMarkFrames(2, numbers, &failing), 1u);
  }

  platform::ManualTickSource tick_{1000};
  ProcedureServices saved_services_;
  std::function<std::uint32_t()> input_;
  std::uint32_t polled_level_ = 0;
  std::unique_ptr<DCDspObjMngr> manager_;
  std::vector<std::uint8_t> texture_;
  std::unique_ptr<CThread> thread_;
  std::uint32_t handle_ = 0;
  bool finished_ = false;
};

}  // namespace kve::testing
