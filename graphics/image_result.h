// The small result codes that the image operations share: 0 is success, each other code names
// one kind of refusal. Callers map them to their own codes (the bitmap instructions to script
// codes; display objects ignore them).
#pragma once

#include <cstdint>

namespace kve {

enum ImageResult : std::uint32_t {
  kImageOk = 0,
  kImagePairNotAllowed = 1,       // format pair not allowed, or mask sources differ in format
  kImageUnknownOperation = 2,     // unknown operation code
  kImageLevelTooHigh = 3,         // level above 256
  kImageNoOverlap = 4,            // source and destination do not overlap
  kImageWrongMaskFormat = 7,      // an image or mask of the wrong format
  kImageDestinationTooSmall = 8,  // destination too small, or a mask of another size
  kImageFormatsDiffer = 9,        // formats differ or are not supported, or an empty source
  kImageDestinationFormat = 10,   // destination format not supported, not created, buffer too small
  kImageEmptyBitmap = 11,
  kImageVectorMapSize = 12,
  kImageSecondMapSize = 13,
  kImageGradientType = 14,
  kImageFormatOrSizeDiffer = 15,
  kImageNoSuchSlot = 16,  // wave slot 8 or above, or no tone curve with that id
  kImageWaveSlotEmpty = 17,
  kImageWaveWindow = 18,
  kImageZeroScale = 19,
  kImageStretchTooSmall = 20,
  kImageFormatChange = 21,  // format change not possible, or an outline source not 32-bit
  kImageViaPoint = 22,
  kImageMonoLevel = 23,
  kImageFilterType = 24,
  kImageUnknownParameter = 25,
  kImageOutlineWidth = 26,
  kImageMustBe32Bit = 27,
};

}  // namespace kve
