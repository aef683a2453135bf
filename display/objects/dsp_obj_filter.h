// CDspObjFilter: a screen-size colour filter over what lies beneath it. In mode 0 it mixes, adds
// (or with colour 0 subtracts), greys or XORs every pixel of the frame with one colour at its
// effective level; in mode 1 it fills the colour through an 8-bit grey mask of the screen's size.
// It works in place on the frame, so it has no pixels of its own.
#pragma once

#include <cstdint>

#include "display/manager/filter_map_operations.h"
#include "display/objects/dsp_obj.h"

namespace kve {

class CDspObjFilter : public CDspObj, public FilterOperations {
 public:
  static constexpr std::uint32_t kModeColour = 0;
  static constexpr std::uint32_t kModeMask = 1;

  explicit CDspObjFilter(std::uint32_t serial);

  // Mode 0 with the type and colour, then the level and priority.
  void Setup(std::uint32_t type, std::uint32_t colour, std::uint32_t level, std::uint32_t priority);
  // 0xFFFFFFFF (-1) returns to mode 0. 0x80000001 no such bitmap; 0x80000002 not 8-bit;
  // 0x80000003 not the screen's size; else mode 1 with the mask and its shift.
  std::uint32_t SetMask(std::uint32_t mask, std::uint32_t shift) override;
  void SetColour(std::uint32_t colour) { colour_ = colour; }
  void SetFilterType(std::uint32_t type) { type_ = type; }
  // Follows a change of the screen's size or format, which also ends mode 1: 1 then, else 0.
  std::uint32_t SyncToScreenSize();

  std::uint32_t GetMode() const { return mode_; }
  std::uint32_t GetFilterType() const { return type_; }
  std::uint32_t GetColour() const { return colour_; }

  void Render(const ImageDescriptor& view, const PixelRect& local,
              std::uint32_t depth_key) const override;

  // FilterOperations.
  std::uint32_t SetFilter(std::uint32_t type, std::uint32_t colour, std::uint32_t level,
                          std::uint32_t priority) override;

 private:
  std::uint32_t mode_ = kModeColour;
  std::uint32_t type_ = 0;
  std::uint32_t colour_ = 0;
  std::uint32_t mask_ = 0xFFFFFFFF;
  std::uint32_t mask_shift_ = 0;
  std::uint32_t mask_stamp_ = 0;
};

}  // namespace kve
