// CDspObjVirtual: a hit region without pixels that stands in for its owner. It has an extent but
// draws nothing; it is drawn when its owner is, sorts just above it, and a point hits it where
// its own mask (scaled from the extent) and then its owner's hit test at the same screen point
// both hit. Icon choices and icon sets make one per icon and delete it themselves.
#pragma once

#include <cstdint>

#include "display/objects/dsp_obj.h"

namespace kve {

class CDspObjVirtual : public CDspObj {
 public:
  CDspObjVirtual(std::uint32_t serial, CDspObj* owner);
  // The owner holds no link to the region, so the owner is not touched: it may be gone already.
  ~CDspObjVirtual() override;

  bool IsDrawable() const override;
  std::uint32_t GetSortKey() const override;
  std::uint32_t GetPriority() const override;
  // Without an extent nothing hits.
  std::uint32_t HitTest(std::int32_t x, std::int32_t y, bool check_bounds) const override;

  std::uint32_t GetState() const { return state_; }
  void SetState(std::uint32_t state) { state_ = state; }

 private:
  static constexpr std::uint32_t kAboveOwner = 32768;

  std::uint32_t state_ = 1;
};

}  // namespace kve
