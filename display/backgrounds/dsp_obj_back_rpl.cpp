/*
 * Draws a picture displaced through a distance map by a cached list of wave offsets. SetBitmap and
 * SetRipple supply the picture, the map and the table slot; the level and the start then decide
 * which offsets are read. Each change of these goes through SetEffectLevel, which refills the
 * cache that DrawBackground hands to the warp.
 */
#include "display/backgrounds/dsp_obj_back_rpl.h"

#include "graphics/warps/displacement_warps.h"
#include "graphics/waves/wave_tables.h"

namespace kve {

namespace {

constexpr std::uint32_t kWindowDoesNotFit = 18;

}  // namespace

std::uint32_t CDspObjBackRPL::SetBitmap(std::int32_t bitmap) {
  ImageDescriptor image;
  std::uint32_t stamp = 0;
  if (!FindAnyBitmap(bitmap, &image, &stamp)) return 0x80000001;
  if (!IsSameFormat(image)) return 0x80000002;
  bitmap_ = bitmap;
  bitmap_stamp_ = stamp;
  return 0;
}

std::uint32_t CDspObjBackRPL::ReadOffsets(std::uint32_t slot, std::int32_t start,
                                          std::uint32_t count, std::uint32_t level,
                                          std::vector<std::uint32_t>* out) const {
  // Read into a local list and handed over only on success, so a failed read leaves the caller's
  // list as it was. A count of 16 gives 64 offsets.
  std::vector<std::uint32_t> offsets(std::size_t{count} * 4);
  const std::uint32_t code =
      ReadWaveOffsets(offsets.data(), slot, start, static_cast<std::int32_t>(level), count);
  if (code == kWindowDoesNotFit) return 0x80000007;
  if (code != 0) return 0x80000006;
  *out = std::move(offsets);
  return 0;
}

std::uint32_t CDspObjBackRPL::SetRipple(std::int32_t map, std::uint32_t count, std::uint32_t slot,
                                        std::uint32_t level) {
  ImageDescriptor image;
  std::uint32_t stamp = 0;
  if (!FindAnyBitmap(map, &image, &stamp)) return 0x80000003;
  const ImageDescriptor screen = GetScreenDescriptor();
  if (image.format != kPixelVectorDistance || image.width < screen.width ||
      image.height < screen.height)
    return 0x80000004;
  if (count == 0) return 0x80000005;
  std::vector<std::uint32_t> offsets;
  // A trial read: the list is discarded, and its success shows that slot, count and level work
  // together before any member changes. SetEffectLevel below does the read that fills offsets_.
  if (const std::uint32_t code = ReadOffsets(slot, 0, count, level, &offsets); code != 0)
    return code;
  map_ = map;
  map_stamp_ = stamp;
  count_ = count;
  slot_ = slot;
  start_ = 0;
  SetEffectLevel(level);
  return 0;
}

std::uint32_t CDspObjBackRPL::SetRippleStart(std::int32_t start, std::uint32_t level) {
  const std::uint32_t use = level > 256 ? CDspObj::GetEffectLevel() : level;
  std::vector<std::uint32_t> offsets;
  if (const std::uint32_t code = ReadOffsets(slot_, start, count_, use, &offsets); code != 0)
    return code;
  // Must be set before SetEffectLevel, which reads the offsets at start_.
  start_ = start;
  SetEffectLevel(use);
  return 0;
}

void CDspObjBackRPL::MoveTo(std::int32_t x, std::int32_t y) { source_offset_ = {x, y}; }

void CDspObjBackRPL::SetAdjustment(std::int32_t, std::int32_t) {}

void CDspObjBackRPL::SetEffectLevel(std::uint32_t level) {
  CDspObj::SetEffectLevel(level);
  // With a count of 0 no ripple has been set, so there is nothing to read. A failed read keeps the
  // previous offsets.
  if (count_ != 0) ReadOffsets(slot_, start_, count_, level, &offsets_);
}

std::uint32_t CDspObjBackRPL::SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) {
  switch (id) {
    case 255:
      interpolate_ = a;
      return kPropertyDone;
    case 256:
      return SetRippleStart(static_cast<std::int32_t>(a), b) == 0 ? kPropertyDone
                                                                  : kPropertyRefused;
    default:
      return CDspObjBack::SetProperty(id, a, b);
  }
}

bool CDspObjBackRPL::IsSameFormat(const ImageDescriptor& image) const {
  return image.format == GetScreenDescriptor().format;
}

bool CDspObjBackRPL::DrawBackground(const ImageDescriptor& view, const PixelRect& local) const {
  ImageDescriptor whole, map;
  if (offsets_.empty() || !FindCurrentBitmap(bitmap_, bitmap_stamp_, &whole) ||
      !FindCurrentBitmap(map_, map_stamp_, &map))
    return false;
  // Bitmap point offset + (x, y) shows at screen point (x, y).
  PixelRect window_rect = local;
  OffsetPixelRect(&window_rect, source_offset_.x, source_offset_.y);
  ImageDescriptor window = whole;
  if (ClipDescriptorToRect(&window, window_rect) == 0 || ClipDescriptorToRect(&map, local) == 0)
    return false;
  return DisplaceThroughDistanceMap(view, window, whole, map, offsets_.data(),
                                    static_cast<std::uint32_t>(offsets_.size()),
                                    interpolate_ != 0) == 0;
}

}  // namespace kve
