// Drives one particle control with arbitrary setter values, pattern definitions, updates,
// pre-runs and renders into small layers, all taken from the input. Whatever it is given, it
// must stay inside its slots, tables and images, and end without leaks.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "display/particles/particle_control.h"
#include "display/particles/particle_patterns.h"
#include "fuzz/fuzz_input.h"
#include "graphics/resampling/centred_stretch.h"

namespace {

using kve::fuzz::Input;

// Time seen by the control comes from here alone. It starts at a word of the input, set before the
// control is built, and moves only in case 9, so a given input replays with the same clock.
std::uint64_t g_now = 0;
std::uint64_t Clock() { return g_now; }

// Small frames in both usable formats, filled from the input.
std::vector<kve::ImageDescriptor> Frames(Input& in) {
  // A count of 0 is kept on purpose, so the setters also meet an empty list, while width and
  // height stay between 1 and 24. A count byte of 7 gives 3 frames, and a width byte of 50 gives
  // 50 % 24 + 1 = 3.
  const std::uint32_t count = in.Byte() % 4;
  const std::uint32_t width = in.Byte() % 24 + 1;
  const std::uint32_t height = in.Byte() % 24 + 1;
  const std::uint32_t format = in.Byte() % 2 == 0 ? kve::kPixel24 : kve::kPixel32;
  std::vector<kve::ImageDescriptor> frames(count);
  for (kve::ImageDescriptor& frame : frames) {
    kve::AllocImage(&frame, width, height, format);
    kve::FillImageRect(frame, nullptr, in.U32());
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kve::BuildWeightTable();
  Input in(data, size);
  g_now = in.U32();
  auto control = std::make_unique<kve::DCParticleControl>(Clock);
  std::array<kve::ImageDescriptor, 3> layers{};
  for (kve::ImageDescriptor& layer : layers) {
    kve::AllocImage(&layer, 48, 32, kve::kPixel32);
    kve::ClearRect(layer, nullptr);
  }
  // Render receives this array without a length, so it is given room for a rectangle per particle
  // slot.
  std::vector<kve::PixelRect> rects(kve::kParticleSlots);
  for (int op = 0; op < 64 && !in.empty(); ++op) {
    switch (in.Byte() % 14) {
      case 0: {
        std::vector<kve::ImageDescriptor> frames = Frames(in);
        kve::SetParticleImages(in.Byte() % 3, in.Byte() % 66, frames, in.U32(), in.U32());
        // The descriptors do not free their pixels when the vector goes away, so each frame is
        // released by hand after the call.
        for (kve::ImageDescriptor& frame : frames) kve::FreeImage(&frame);
        break;
      }
      case 1: {
        std::vector<kve::ImageDescriptor> frames = Frames(in);
        kve::SetFireflySecondImages(in.Byte() % 3, in.Byte() % 66, frames, in.U32(), in.U32(),
                                    in.U32() % 300);
        for (kve::ImageDescriptor& frame : frames) kve::FreeImage(&frame);
        break;
      }
      case 2:
        kve::SetSnowPattern(in.Byte() % 66, in.Values<10>());
        break;
      case 3:
        kve::SetFireflyPattern(in.Byte() % 66, in.Values<17>());
        break;
      case 4:
        // The remainder of a signed value keeps its sign, so the third argument runs from -2999 to
        // 2999 and negative limits are tried too.
        control->SetLimit(in.Byte() % 2, in.Byte() % 66, in.I32() % 3000, in.U32() % 200);
        break;
      case 5:
        control->SetInterval(in.U32() % 120);
        break;
      case 6: {
        const auto v = in.Values<7>();
        control->SetView(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
        break;
      }
      case 7:
        control->SetWind(in.Values<11>());
        break;
      case 8:
        control->SetFireflyEnvironment(in.Byte() % 66, in.Values<14>());
        break;
      case 9:
        // The step is 0 to 699, so an update may also come twice at the same time.
        g_now += in.U32() % 700;
        control->Update(g_now);
        break;
      case 10:
        control->PreRun(in.I32() % 100);
        break;
      case 11: {
        std::uint32_t count = 0;
        const std::array<std::uint32_t, 3> limits = {in.U32(), in.U32(), 0xFFFFFFFF};
        control->Render(in.Byte() % 4, layers.data(), limits.data(), in.I32() % 200, in.I32() % 200,
                        &count, rects.data());
        break;
      }
      case 12:
        control->ApplySecondImage(in.Byte() % 3, in.Byte() % 66);
        break;
      default:
        kve::SetParticleSecondImageLevel(in.Byte() % 3, in.Byte() % 66, in.U32() % 300);
        break;
    }
  }
  // The control goes first, while the patterns it was driven with still exist; only then are these
  // released. The tables outlive the run, so they are also set back to default values below, or
  // the next input would start from this one's patterns.
  control.reset();
  for (kve::ImageDescriptor& layer : layers) kve::FreeImage(&layer);
  kve::ReleaseParticlePatterns();
  auto& tables = kve::GetParticlePatterns();
  tables.snow.fill({});
  tables.fireflies.fill({});
  return 0;
}
