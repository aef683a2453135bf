// Saving bitmaps as common image files (BMP, JPEG, GIF, TIFF, PNG) and loading such files into
// bitmaps, through the platform's image-file module. Paths are the script's own, taken as they
// stand (through the platform's path translation): writing where a script asks is the feature.
// Main thread.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"

namespace kve {

// SaveBitmapFile types.
enum ImageFileType : std::uint32_t {
  kImageFileBmp = 0,
  kImageFileJpeg = 1,
  kImageFileGif = 2,
  kImageFileTiff = 3,
  kImageFilePng = 4,
};

inline constexpr ResultCode kSaveBitmapEmpty = 0x80000003;
inline constexpr ResultCode kSaveNotSupported = 0x80000004;
inline constexpr ResultCode kSaveFailed = 0x80000005;

inline constexpr ResultCode kLoadImageMissing = 0x80000001;
inline constexpr ResultCode kLoadImageUnsupported = 0x80000002;
inline constexpr ResultCode kLoadImageNotLocked = 0xFFFFFFFF;

// Saves a bitmap of format 1 (opaque) or 2 (with alpha) as a file of the type; JPEG at the
// quality (0-100). 0 saved; 0x80000003 empty bitmap; 0x80000004 another format or type;
// 0x80000005 the encoder refused or the file could not be written (an existing file then stays
// as it was).
ResultCode SaveBitmapFile(const char* path, std::uint32_t type, std::int32_t quality,
                          std::uint32_t bitmap);

// Loads an image file into a bitmap by the flag: 2 as 32-bit with alpha (opaque images get
// alpha 255); 1 the same, then as format 1; 3 an indexed or grey image as an 8-bit bitmap of its
// indices; -1 by the image's own class (24-bit as for 1, with alpha as for 2, indexed as for 3).
// 0 loaded; 0x80000001 no such file; 0x80000002 the file cannot be read as the flag asks (flag
// -1 and other flags); -1 the pixels could not be had in the format of flags 1-3 (also for a
// missing file). A failed load leaves the bitmap as it was.
ResultCode LoadImageFile(std::uint32_t bitmap, const char* path, std::int32_t flag);

}  // namespace kve
