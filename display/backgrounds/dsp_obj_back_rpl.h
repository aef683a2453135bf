// CDspObjBackRPL: a picture rippled through a distance map: each pixel is displaced by the wave
// offsets read at its map distance from a wave table, scaled by the background's effect level.
// The offsets are read again whenever the level changes.
#pragma once

#include <cstdint>
#include <vector>

#include "display/backgrounds/dsp_obj_back.h"

namespace kve {

class CDspObjBackRPL : public CDspObjBack {
 public:
  CDspObjBackRPL() : CDspObjBack(kBackgroundRipple) {}

  // 0x80000001 no such bitmap, 0x80000002 not the screen's pixel format.
  std::uint32_t SetBitmap(std::int32_t bitmap);
  // 0x80000003 no such map; 0x80000004 not a distance map at least the screen's size;
  // 0x80000005 count 0; 0x80000006 no usable wave table in the slot; 0x80000007 the offsets do
  // not fit the table. Then the start is 0 and the level is set.
  std::uint32_t SetRipple(std::int32_t map, std::uint32_t count, std::uint32_t slot,
                          std::uint32_t level);
  // The wave-table codes as SetRipple; a level above 256 keeps the current one.
  std::uint32_t SetRippleStart(std::int32_t start, std::uint32_t level);
  void SetInterpolate(std::uint32_t on) { interpolate_ = on; }
  const std::vector<std::uint32_t>& GetOffsets() const { return offsets_; }

  // The source offset.
  void MoveTo(std::int32_t x, std::int32_t y) override;
  ScreenPoint GetPosition() const override { return source_offset_; }
  void SetAdjustment(std::int32_t x, std::int32_t y) override;
  void SetEffectLevel(std::uint32_t level) override;
  // 255: interpolate; 256: SetRippleStart.
  std::uint32_t SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) override;
  // The pixel format alone.
  bool IsSameFormat(const ImageDescriptor& image) const override;
  bool DrawBackground(const ImageDescriptor& view, const PixelRect& local) const override;

 private:
  // Reads count x 4 offsets at the start and level: 0 or the code.
  std::uint32_t ReadOffsets(std::uint32_t slot, std::int32_t start, std::uint32_t count,
                            std::uint32_t level, std::vector<std::uint32_t>* out) const;

  std::int32_t bitmap_ = -1;
  std::int32_t map_ = -1;
  std::uint32_t bitmap_stamp_ = 0;
  std::uint32_t map_stamp_ = 0;
  ScreenPoint source_offset_;
  std::uint32_t count_ = 0;
  std::vector<std::uint32_t> offsets_;
  std::uint32_t slot_ = 0;
  std::int32_t start_ = 0;
  std::uint32_t interpolate_ = 0;
};

}  // namespace kve
