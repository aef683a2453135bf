#include "graphics/kernels/image_area.h"

#include <algorithm>
#include <initializer_list>

namespace kve {
namespace {

bool Narrow(std::initializer_list<ImageDescriptor*> images) {
  std::uint32_t width = UINT32_MAX;
  std::uint32_t height = UINT32_MAX;
  for (const ImageDescriptor* image : images) {
    if (image->pixels == nullptr) return false;
    width = std::min(width, image->width);
    height = std::min(height, image->height);
  }
  if (width == 0 || height == 0) return false;
  for (ImageDescriptor* image : images) {
    image->width = width;
    image->height = height;
  }
  return true;
}

}  // namespace

bool NarrowToCommonArea(ImageDescriptor* a, ImageDescriptor* b) { return Narrow({a, b}); }

bool NarrowToCommonArea(ImageDescriptor* a, ImageDescriptor* b, ImageDescriptor* c) {
  return Narrow({a, b, c});
}

}  // namespace kve
