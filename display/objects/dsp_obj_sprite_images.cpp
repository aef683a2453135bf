// The images that the logical and quad kinds derive from their bitmaps: up to four half-size
// reductions of each bitmap (drawn from at small scales), the cross-fade of the two bitmaps at
// the reduction in use, and the sine-wave image of what is drawn. They are rebuilt on the main
// thread by the setters and updates; drawing only reads them.
#include <algorithm>

#include "display/objects/dsp_obj_sprite.h"
#include "graphics/compose.h"
#include "graphics/filters/sine_wave.h"
#include "graphics/kernels/shrink_kernels.h"

namespace kve {

// Counts how often the scale, a 16.16 fraction, fits under a limit that starts at one half and
// halves each time. 20000 fits under 32768 but not under 16384, so it gets level 1; a size above
// 32768 keeps the full bitmap. A mirrored scale counts by its size, and the 64-bit value lets
// abs() take even the lowest 32-bit number.
std::uint32_t CDspObjSprite::GetReductionLevel(std::int32_t scale) const {
  const std::int64_t size = std::abs(std::int64_t{scale});
  // The cap keeps the result within the levels that were really built, so callers can index
  // reductions_ with it. Scale 0 passes each test and ends here, at the smallest image.
  const std::uint32_t cap = std::min(kReductionLevels, reduction_count_);
  std::uint32_t n = 0;
  while (n < cap && (std::int64_t{32768} >> n) >= size) ++n;
  return n;
}

void CDspObjSprite::FreeReductions() {
  for (auto& levels : reductions_)
    for (ImageDescriptor& image : levels) FreeImage(&image);
  reduction_count_ = 0;
}

// Each level is halved from the one before, and sizes round up: 5 x 3 gives 3 x 2, then 2 x 1,
// where the height ends the chain. A failed allocation ends it too, and the levels already made
// stay usable.
void CDspObjSprite::BuildReductions() {
  FreeReductions();
  if (!IsProjected()) return;
  std::uint32_t counts[2] = {0, 0};
  const std::int32_t bitmaps[2] = {bitmap1_, bitmap2_};
  for (std::size_t b = 0; b < 2; ++b) {
    ImageDescriptor source;
    std::uint32_t stamp = 0;
    if (bitmaps[b] == -1 || !FindBitmap(bitmaps[b], &source, &stamp)) continue;
    if (source.format != kPixel24 && source.format != kPixel32) continue;
    for (std::uint32_t level = 0; level < kReductionLevels; ++level) {
      if (source.width < 2 || source.height < 2) break;
      ImageDescriptor& half = reductions_[b][level];
      if (AllocImage(&half, (source.width + 1) / 2, (source.height + 1) / 2, source.format) == 0)
        break;
      HalveImage(half, source);
      source = half;
      counts[b] = level + 1;
    }
  }
  // A pair is faded at one common level, so the shorter chain sets the limit. A bitmap that was
  // not found or has another format counts 0, and then no reduction is used.
  reduction_count_ = bitmap2_ == -1 ? counts[0] : std::min(counts[0], counts[1]);
}

// Redoes just the part of each level that the changed area reaches, working down the chain. Edges
// are inclusive: columns 3 to 5 grow to 2 to 5, which are columns 1 to 2 of the next level.
void CDspObjSprite::UpdateReductions(const PixelRect& area) {
  const std::int32_t bitmaps[2] = {bitmap1_, bitmap2_};
  for (std::size_t b = 0; b < 2; ++b) {
    ImageDescriptor source;
    std::uint32_t stamp = 0;
    if (bitmaps[b] == -1 || !FindBitmap(bitmaps[b], &source, &stamp)) continue;
    PixelRect rect = area;
    for (std::uint32_t level = 0; level < kReductionLevels; ++level) {
      const ImageDescriptor& half = reductions_[b][level];
      if (half.pixels == nullptr) break;
      // Whole 2 x 2 blocks: even left and top, odd right and bottom.
      rect.left &= ~1;
      rect.top &= ~1;
      rect.right |= 1;
      rect.bottom |= 1;
      const PixelRect target{rect.left / 2, rect.top / 2, rect.right / 2, rect.bottom / 2};
      ImageDescriptor from = source, to = half;
      if (ClipDescriptorToRect(&from, rect) == 0 || ClipDescriptorToRect(&to, target) == 0) break;
      HalveImage(to, from);
      source = half;
      rect = target;
    }
  }
}

// The bitmap is fetched even when a reduction is wanted, so reductions are not handed out once
// their bitmap cannot be had.
bool CDspObjSprite::GetReduction(std::uint32_t level, ImageDescriptor* out) const {
  if (!FetchBitmap(bitmap1_, stamp1_, out)) return false;
  if (level > 0) *out = reductions_[0][level - 1];
  return out->pixels != nullptr;
}

void CDspObjSprite::FreeCrossFadeCache() {
  FreeImage(&cache_);
  cache_fade_ = 0;
  cache_level_ = 0;
}

// Without force the cache is kept while fade and level are unchanged. The pixels of the bitmaps
// are not compared, so after a change to them only force brings the cache up to date.
void CDspObjSprite::UpdateCrossFadeCache(bool force) {
  if (!IsProjected() || bitmap2_ == -1) {
    FreeCrossFadeCache();
    return;
  }
  const std::uint32_t n = GetReductionLevel(transform_.scale_x);
  if (!force) {
    // A trivial logical sprite draws as a pair, straight from its bitmaps.
    const bool trivial = kind_ == kSpriteLogical && transform_.angle == 0 &&
                         transform_.scale_x == kUnitScale16 && transform_.scale_y == kUnitScale16 &&
                         fraction_.x == 0 && fraction_.y == 0 && !HasWave();
    const bool current = cache_.pixels != nullptr && cache_fade_ == fade_ && cache_level_ == n;
    if (trivial || current) return;
  }
  ImageDescriptor a, b;
  if (!FetchBitmap(bitmap1_, stamp1_, &a) || !FetchBitmap(bitmap2_, stamp2_, &b)) {
    FreeCrossFadeCache();
    return;
  }
  if (n > 0) {
    a = reductions_[0][n - 1];
    b = reductions_[1][n - 1];
  }
  if (cache_.width != a.width || cache_.height != a.height || cache_.format != a.format) {
    FreeCrossFadeCache();
    if (AllocImage(&cache_, a.width, a.height, a.format) == 0) return;
  }
  // The fade and level are recorded only after the mix has succeeded; a failed one drops the
  // image, so it cannot pass for current later.
  if (CrossFadeImages(cache_, a, b, fade_, true) != 0) {
    FreeCrossFadeCache();
    return;
  }
  cache_fade_ = fade_;
  cache_level_ = n;
}

void CDspObjSprite::FreeWaveImage() {
  FreeImage(&wave_image_);
  wave_level_ = 0;
  wave_fade_ = 0;
  wave_shift_ = 0;
}

// Has to run after UpdateCrossFadeCache(), because a pair is distorted from cache_ and takes over
// its level.
void CDspObjSprite::BuildWaveImage(bool force) {
  if (!IsProjected() || !HasWave()) {
    FreeWaveImage();
    return;
  }
  ImageDescriptor source;
  std::uint32_t n = 0;
  if (bitmap2_ != -1) {
    source = cache_;
    n = cache_level_;
  } else {
    n = GetReductionLevel(transform_.scale_x);
    if (!GetReduction(n, &source)) source = {};
  }
  if (source.pixels == nullptr) {
    FreeWaveImage();
    return;
  }
  // The wave's own settings are not compared here. SetWave() frees the image instead, which makes
  // this test fail.
  if (!force && wave_image_.pixels != nullptr && wave_level_ == n && wave_fade_ == fade_) return;
  const std::uint32_t widen = GetWaveWidening(source.width);
  FreeWaveImage();
  // An image that cannot be had means no wave.
  if (widen > 0xFFFFFF ||
      AllocImage(&wave_image_, source.width + widen, source.height, source.format) == 0)
    return;
  // Amplitude and period shrink with the image, so an amplitude of 8 becomes 4 at level 1. The
  // third value is a share of the width and holds at each level.
  SineWaveDistort(wave_image_, source, wave_amplitude_ >> n,
                  static_cast<std::int32_t>(wave_period_ >> n),
                  static_cast<std::int32_t>(wave_third_), true);
  wave_level_ = n;
  wave_fade_ = fade_;
  wave_shift_ = static_cast<std::int32_t>(widen / 2);
}

// Prefers the wave image, then the cross-fade, then a plain reduction. The first two report the
// level they were built at, which the caller has to use for its scaling. A missing wave image
// falls back to the undistorted one, but a pair without its cache has no source.
bool CDspObjSprite::GetQuadSource(std::int32_t scale, ScaledSource* out) const {
  ImageDescriptor first, second;
  if (!FetchBitmap(bitmap1_, stamp1_, &first)) return false;
  if (bitmap2_ != -1 && !FetchBitmap(bitmap2_, stamp2_, &second)) return false;
  if (HasWave() && wave_image_.pixels != nullptr) {
    *out = {wave_image_, wave_level_, wave_shift_};
    return true;
  }
  if (bitmap2_ != -1) {
    if (cache_.pixels == nullptr) return false;
    *out = {cache_, cache_level_, 0};
    return true;
  }
  const std::uint32_t n = GetReductionLevel(scale);
  if (!GetReduction(n, &out->image)) return false;
  out->level = n;
  out->shift_x = 0;
  return true;
}

}  // namespace kve
