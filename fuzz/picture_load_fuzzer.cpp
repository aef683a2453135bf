// Loads arbitrary bytes into a bitmap as the picture loaders do: BMP first, then a raw picture.
// The first byte chooses the form: even, the bytes as they stand; odd, a raw picture whose size
// is kept small (width and height below 64) so that the fuzzer spends its time in the pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/graphic_mngr.h"
#include "graphics/pictures/picture_readers.h"
#include "graphics/pictures/raw_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kve::DCGraphicMngr* manager = [] {
    auto* made = new kve::DCGraphicMngr();
    kve::SetGraphicMngr(made);
    return made;
  }();
  (void)manager;
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  if ((data[0] & 1) != 0 && bytes.size() >= kve::kRawPictureHeaderSize) {
    bytes[0] &= 63;
    bytes[1] = 0;
    bytes[2] &= 63;
    bytes[3] = 0;
    kve::LoadRawPicture(1, bytes);
    return 0;
  }
  kve::LoadPictureBytes(1, bytes);
  return 0;
}
