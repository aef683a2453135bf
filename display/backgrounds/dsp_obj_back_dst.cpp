/*
 * Draws a picture whose pixels are displaced through one or two vector maps. SetBitmaps checks the
 * source and the maps and keeps their numbers with the stamps found at that moment; DrawBackground
 * looks them up again with those stamps, cuts them to the visible part and hands them to the
 * displacement routine with the effective level.
 */
#include "display/backgrounds/dsp_obj_back_dst.h"

#include "graphics/warps/displacement_warps.h"

namespace kve {

// The caller passes the code for a missing map, and an unfit one gives the next code up:
// 0x80000003 becomes 0x80000004.
std::uint32_t CDspObjBackDST::CheckMap(std::int32_t map, std::uint32_t missing,
                                       std::uint32_t* stamp) const {
  ImageDescriptor image;
  if (!FindAnyBitmap(map, &image, stamp)) return missing;
  const ImageDescriptor screen = GetScreenDescriptor();
  if (image.format != kPixelVector || image.width != screen.width || image.height != screen.height)
    return missing + 1;
  return 0;
}

std::uint32_t CDspObjBackDST::SetBitmaps(std::int32_t source, std::int32_t map,
                                         std::int32_t second_map) {
  ImageDescriptor image;
  // Stamps are collected in locals and stored only after the last check, so a refused call leaves
  // the previous setup working.
  std::uint32_t source_stamp = 0, map_stamp = 0, second_stamp = 0;
  if (!FindAnyBitmap(source, &image, &source_stamp)) return 0x80000001;
  if (!IsSameFormat(image)) return 0x80000002;
  if (const std::uint32_t code = CheckMap(map, 0x80000003, &map_stamp); code != 0) return code;
  if (second_map != -1) {
    if (const std::uint32_t code = CheckMap(second_map, 0x80000005, &second_stamp); code != 0)
      return code;
  }
  source_ = source;
  map_ = map;
  second_map_ = second_map;
  source_stamp_ = source_stamp;
  map_stamp_ = map_stamp;
  second_stamp_ = second_stamp;
  return 0;
}

bool CDspObjBackDST::DrawBackground(const ImageDescriptor& view, const PixelRect& local) const {
  ImageDescriptor source, map, second, target;
  if (!FindCurrentBitmap(source_, source_stamp_, &source) ||
      !FindCurrentBitmap(map_, map_stamp_, &map))
    return false;
  const bool two_maps = second_map_ != -1;
  if (two_maps && !FindCurrentBitmap(second_map_, second_stamp_, &second)) return false;
  ClearUncovered(view, local);
  PixelRect part;
  // With no part left to draw the background still counts as drawn, since its bitmaps were found.
  if (!NarrowToScreen(view, local, &part, &target)) return true;
  // Source and maps are cut to the same rectangle so that their pixels line up with the target's.
  ClipDescriptorToRect(&source, part);
  ClipDescriptorToRect(&map, part);
  if (two_maps) ClipDescriptorToRect(&second, part);
  DisplaceThroughVectorMaps(target, source, map, two_maps ? &second : nullptr,
                            ComputeEffectiveLevel(), interpolate_ != 0);
  return true;
}

}  // namespace kve
