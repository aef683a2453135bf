// Decodes arbitrary bytes as a common image file. The first byte chooses a signature put in
// front, so that the fuzzer reaches every reader: 0 none, 1 BMP, 2 PNG, 3 JPEG, 4 GIF, 5 TIFF
// (little-endian), 6 TIFF (big-endian).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/images/image_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kSignatures[] = {
      {"", 0},      {"BM", 2},   {"\x89PNG\r\n\x1a\n", 8}, {"\xFF\xD8\xFF", 3}, {"GIF89a", 6},
      {"II*\0", 4}, {"MM\0*", 4}};
  if (size == 0) return 0;
  const std::string_view signature = kSignatures[data[0] % 7];
  std::vector<std::uint8_t> bytes(signature.begin(), signature.end());
  bytes.insert(bytes.end(), data + 1, data + size);
  kve::platform::DecodeImage(bytes);
  return 0;
}
