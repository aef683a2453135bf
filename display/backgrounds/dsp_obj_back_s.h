// CDspObjBackS: four screen pictures laid out as a 2 x 2 plane, of which the screen shows the
// window at the scroll position.
#pragma once

#include <array>
#include <cstdint>

#include "display/backgrounds/dsp_obj_back.h"

namespace kve {

class CDspObjBackS : public CDspObjBack {
 public:
  CDspObjBackS();

  // Top-left, top-right, bottom-left, bottom-right. False, and nothing changed, unless all four
  // are screen pictures.
  bool SetTiles(const std::array<std::int32_t, 4>& bitmaps);
  // False unless 0 <= x <= width and 0 <= y <= height of the screen.
  bool SetScroll(std::int32_t x, std::int32_t y);
  ScreenPoint GetScroll() const { return scroll_; }
  const PixelRect& GetTileRect(std::size_t tile) const { return tiles_[tile]; }

  void MoveTo(std::int32_t x, std::int32_t y) override;
  std::uint32_t SyncToScreenSize() override;
  bool DrawBackground(const ImageDescriptor& view, const PixelRect& local) const override;

 private:
  void PlaceTiles();

  std::array<std::int32_t, 4> bitmaps_ = {-1, -1, -1, -1};
  std::array<std::uint32_t, 4> stamps_ = {};
  ScreenPoint scroll_;
  std::array<PixelRect, 4> tiles_ = {};
};

}  // namespace kve
