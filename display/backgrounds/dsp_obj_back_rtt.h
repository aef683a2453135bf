// CDspObjBackRTT: a picture rotated and zoomed about the centres of picture and screen. The
// effect level moves the zoom from its base towards base + delta along a sine ease, and the
// angle by its delta.
#pragma once

#include <cstdint>

#include "display/backgrounds/dsp_obj_back.h"

namespace kve {

class CDspObjBackRTT : public CDspObjBack {
 public:
  CDspObjBackRTT() : CDspObjBack(kBackgroundRotate) {}

  // 0x80000001 no such bitmap.
  std::uint32_t SetBitmap(std::int32_t bitmap);
  // 0x80000002 for a zoom of 0; the zoom delta is cleared.
  std::uint32_t SetBase(std::int32_t zoom, std::int32_t angle);
  // False when zoom + zoom delta is 0.
  bool SetDeltas(std::int32_t zoom_delta, std::int32_t angle_delta);
  // The zoom and angle (16.16) at the current effect level.
  void GetCurrentZoom(std::int32_t* zoom, std::int32_t* angle) const;

  // 128: the deltas; 257: the base.
  std::uint32_t SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) override;
  bool DrawBackground(const ImageDescriptor& view, const PixelRect& local) const override;

 private:
  std::int32_t bitmap_ = -1;
  std::uint32_t stamp_ = 0;
  std::int32_t zoom_ = 0x10000;
  std::int32_t angle_ = 0;
  std::int32_t zoom_delta_ = 0;
  std::int32_t angle_delta_ = 0;
};

}  // namespace kve
