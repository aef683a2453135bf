// CDspObjBackD: one of up to 32 screen pictures, chosen by the effect level. When the frame
// changes only the cells in which the two pictures differ are redrawn: the screen is cut into
// 32 columns and 24 rows of cells, and for every ordered pair of frames the runs of differing
// cells in each row are kept as rectangles.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display/backgrounds/dsp_obj_back.h"

namespace kve {

inline constexpr std::uint32_t kMaxBackgroundFrames = 32;
inline constexpr std::uint32_t kFramesCountRefused = 0x80000001;
inline constexpr std::uint32_t kFramesBitmapRefused = 0x80000002;

class CDspObjBackD : public CDspObjBack {
 public:
  CDspObjBackD() : CDspObjBack(kBackgroundFrames) {}

  // 0x80000001 for a count outside 2..32 (nothing changed); 0x80000002 when a bitmap is not a
  // screen picture (the table is then empty).
  std::uint32_t SetFrames(std::uint32_t count, const std::int32_t* bitmaps);
  std::uint32_t GetFrameCount() const { return count_; }
  std::int32_t GetLastDrawnFrame() const { return last_drawn_; }
  const std::vector<PixelRect>& GetDifferences(std::uint32_t from, std::uint32_t to) const {
    return frames_[from].differences[to];
  }
  // The rectangles where two pictures of the screen's size and format differ.
  static std::vector<PixelRect> FindDifferenceRects(const ImageDescriptor& a,
                                                    const ImageDescriptor& b);

  void SetDisplayState(std::uint32_t state) override;
  // Redraws the cells that differ between the last drawn frame and the current one, or the
  // whole screen when no frame was drawn since.
  void Invalidate() override;
  // After a composition the current frame is the last drawn.
  void Notify(std::uint32_t code, std::uint32_t a, std::uint32_t b) override;
  void SetEnabled(std::uint32_t enabled) override;
  std::uint32_t SyncToScreenSize() override;
  bool DrawBackground(const ImageDescriptor& view, const PixelRect& local) const override;

 private:
  struct Frame {
    std::int32_t bitmap = -1;
    std::uint32_t stamp = 0;
    std::array<std::vector<PixelRect>, kMaxBackgroundFrames> differences;
  };
  void ClearFrames();

  std::int32_t last_drawn_ = -1;
  std::uint32_t count_ = 0;
  std::array<Frame, kMaxBackgroundFrames> frames_;
};

}  // namespace kve
