/*
 * Takes a matte colour's share back out of the partly transparent pixels of a 32-bit image, in
 * place.
 */
#include "graphics/demat_image.h"

#include <algorithm>

#include "graphics/image_library.h"

namespace kve {

std::uint32_t DematImage(const ImageDescriptor& image) {
  const std::uint32_t matte = GetMatteColor();
  if (matte == 0 || image.format != kPixel32) return 0;
  // Blue, green, red: the matte's low byte first, as the pixel's.
  const std::int32_t channels[3] = {static_cast<std::int32_t>(matte & 0xFF),
                                    static_cast<std::int32_t>(matte >> 8 & 0xFF),
                                    static_cast<std::int32_t>(matte >> 16 & 0xFF)};
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::uint8_t* pixel = image.Row(y);
    for (std::uint32_t x = 0; x < image.width; ++x, pixel += 4) {
      const std::int32_t alpha = pixel[3];
      // Alpha 0 would divide by zero below, and at alpha 255 the matte has no share to remove.
      if (alpha == 0 || alpha == 255) continue;
      for (int i = 0; i < 3; ++i) {
        // With matte channel 200, alpha 128 and pixel channel 150, q is 99 and the result 101; a
        // channel below q goes negative and clamps to 0.
        const std::int32_t q = channels[i] * (255 - alpha) / 255;
        pixel[i] = static_cast<std::uint8_t>(std::clamp((pixel[i] - q) * 255 / alpha, 0, 255));
      }
    }
  }
  return 1;
}

}  // namespace kve
