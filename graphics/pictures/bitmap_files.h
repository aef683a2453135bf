// Picture files into numbered bitmaps: the loaders of the bitmap instructions and the load
// procedures, which find a file by (archive, name) through the file services (a null archive
// names a plain data file), keep loaded files in the file cache and take preloaded ones from
// the preloaded-data manager; header-only creation of a bitmap; and the existence check of the
// parts of a composite picture name. Main thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr ResultCode kBitmapFileMissing = 0x80000019;
inline constexpr ResultCode kHeaderBitmapNotMade = 0x80000009;
inline constexpr ResultCode kHeaderNotAPicture = 0x8000000d;
inline constexpr ResultCode kNoPictureData = 0xFFFFFFFF;

// LoadBmpPicture of the file's decoded bytes; -1 when the file could not be read.
ResultCode LoadBmpFileToBitmap(std::uint32_t bitmap, const char* archive, const char* name);

// The file from the file cache, else read and decoded through the file services and then kept
// in the cache; then LoadPictureBytes. 0x80000019 when the file is missing; a failure of the
// file services other than a missing file is the result as they report it.
ResultCode LoadBitmapFile(std::uint32_t bitmap, const char* archive, const char* name);

// The file from the preloaded-data manager (leaving it there unless move is set), else from the
// file cache; then LoadPictureBytes. -1 when neither holds it. A preloaded file that was moved
// out and loaded goes to the file cache.
ResultCode LoadBitmapFromPreload(std::uint32_t bitmap, const char* archive, const char* name,
                                 bool move);

// Keeps a copy of a raw picture in the preloaded-data manager (unless it holds that name
// already): 0; 1 when the data's header is not a picture's.
std::uint32_t PreloadBitmapFile(const char* archive, const char* name,
                                std::span<const std::uint8_t> data);

// 0 kept in the file cache; -1 when the cache refused it (or there is none).
ResultCode StoreBitmapFileInCache(const char* archive, const char* name,
                                  std::span<const std::uint8_t> data);

// A bitmap of cleared pixels of the size and format the file's header gives, with its draw
// offset, without decoding a pixel: from bytes 16-31 of a compressed picture, else from a raw
// header of 8, 24 or 32 bits. 0; 0x8000000d when the header is not a picture's or the file is
// shorter than 48 bytes; 0x80000009 when the bitmap cannot be made; -1 when the file is missing.
ResultCode CreateBitmapFromPictureHeader(std::uint32_t bitmap, const char* archive,
                                         const char* name);

// 1 when every part of the composite name exists as a data file of the archive; else 0, with
// the first missing part's file name in *out, or "#%03d" of the index of the first part that
// has no file name (out may be null).
std::uint32_t MatchCompositePartName(std::string* out, const char* archive, const char* name);

}  // namespace kve
