/*
 * Gets a picture file's bytes from the preloaded-data manager, the file cache or the file
 * services, and hands them to the picture readers, which fill the numbered bitmap. The loaders
 * differ in which sources they ask and in when they put the bytes into the cache.
 * CreateBitmapFromPictureHeader reads only the start of a file, and MatchCompositePartName only
 * tests that files exist.
 */
#include "graphics/pictures/bitmap_files.h"

#include <cstdio>
#include <new>

#include "foundation/files/data_files.h"
#include "foundation/files/file_cache.h"
#include "foundation/loader/composite_name.h"
#include "foundation/loader/preloaded_data.h"
#include "graphics/bodies/bitmap_management.h"
#include "graphics/graphic_mngr.h"
#include "graphics/pictures/compressed_picture.h"
#include "graphics/pictures/picture_readers.h"
#include "graphics/pictures/raw_picture.h"

namespace kve {
namespace {

// The view does not own the bytes: it is good only while the holder lives and keeps its buffer.
std::span<const std::uint8_t> Bytes(const DataHolder& holder, std::uint32_t size) {
  return {holder.buffer, size};
}

// The first bytes of a file, which hold a compressed picture's whole header frame.
constexpr std::uint32_t kHeaderBytes = kCompressedPictureHeaderSize;

}  // namespace

ResultCode LoadBmpFileToBitmap(std::uint32_t bitmap, const char* archive, const char* name) {
  DataHolder holder;
  const std::uint32_t size = LoadDataFile(&holder, archive, name, false);
  // LoadDataFile returns sizes and failure codes in one number, with failures from 0x80000000 up.
  // Here all of them, and an empty file, become the same result.
  if (size == 0 || size >= 0x80000000) return kNoPictureData;
  return LoadBmpPicture(bitmap, Bytes(holder, size));
}

ResultCode LoadBitmapFile(std::uint32_t bitmap, const char* archive, const char* name) {
  DataHolder holder;
  std::uint32_t size = 0;
  if (!FetchFromFileCache(&holder, &size, archive, name)) {
    size = LoadDataFile(&holder, archive, name, false);
    // The failure code is passed on unchanged, so this test has to come before the number is used
    // as a length.
    if (size >= 0x80000000) return size;
    if (size == 0) return kBitmapFileMissing;
    // Stored before the picture is decoded, so the bytes are offered to the cache even if
    // LoadPictureBytes then fails. A refusal by the cache does not affect the load.
    StoreInFileCache(archive, name, holder.buffer, size);
  }
  return LoadPictureBytes(bitmap, Bytes(holder, size));
}

ResultCode LoadBitmapFromPreload(std::uint32_t bitmap, const char* archive, const char* name,
                                 bool move) {
  DataHolder holder;
  std::uint32_t size = 0;
  DCPrlddDtMngr* manager = GetPreloadedDataManager();
  // Stays false without a manager, which sends the search on to the file cache.
  const bool preloaded =
      manager != nullptr && manager->TakePreloadedData(&holder, &size, archive, name, move);
  if (!preloaded && !FetchFromFileCache(&holder, &size, archive, name)) return kNoPictureData;
  const ResultCode result = LoadPictureBytes(bitmap, Bytes(holder, size));
  // After a move the manager no longer keeps the data, so the cache takes it over for later loads.
  // Data left in the manager or found in the cache is not stored again, nor is a picture that
  // failed to load.
  if (result == kResultOk && preloaded && move) {
    StoreInFileCache(archive, name, holder.buffer, size);
  }
  return result;
}

std::uint32_t PreloadBitmapFile(const char* archive, const char* name,
                                std::span<const std::uint8_t> data) {
  DCPrlddDtMngr* manager = GetPreloadedDataManager();
  // The format test comes first, so data without a usable picture header is never added.
  if (PixelFormatFromHeader(data) < 0 || manager == nullptr) return 1;
  try {
    manager->AddPreloadedData(archive, name, data.data(), static_cast<std::uint32_t>(data.size()));
  } catch (const std::bad_alloc&) {
    // Running out of memory is reported like a refusal and does not reach the caller as an
    // exception.
    return 1;
  }
  return 0;
}

ResultCode StoreBitmapFileInCache(const char* archive, const char* name,
                                  std::span<const std::uint8_t> data) {
  return StoreInFileCache(archive, name, data.data(), static_cast<std::uint32_t>(data.size())) != 0
             ? kResultOk
             : kNoPictureData;
}

ResultCode CreateBitmapFromPictureHeader(std::uint32_t bitmap, const char* archive,
                                         const char* name) {
  std::uint8_t head[kHeaderBytes];
  std::uint32_t count = 0;
  switch (ReadDataFileRange(head, archive, name, 0, kHeaderBytes, &count)) {
    case kLoadOk:
      break;
    // A file that is there but cannot supply the whole header counts as not a picture; the
    // remaining failures count as no data.
    case kLoadOffsetPastEnd:
    case kLoadBadLength:
      return kHeaderNotAPicture;
    default:
      return kNoPictureData;
  }
  RawPictureHeader header;
  if (IsCompressedBG(head)) {
    // A compressed picture carries its raw header fields from byte 16, so the same reader serves
    // both kinds.
    header = *ReadRawPictureHeader(std::span(head).subspan(16));
  } else {
    header = *ReadRawPictureHeader(head);
    const std::uint32_t bits = header.bits_per_pixel;
    // Only a raw header goes through this test; for a compressed one, CreateBitmap has the next
    // say.
    if (header.width == 0 || header.height == 0 || (bits != 8 && bits != 24 && bits != 32) ||
        header.packing > 1) {
      return kHeaderNotAPicture;
    }
  }
  const std::int32_t format = PixelFormatFromHeader(header);
  if (CreateBitmap(bitmap, header.width, header.height, static_cast<std::uint32_t>(format)) !=
      kResultOk) {
    return kHeaderBitmapNotMade;
  }
  // The offsets live in the bitmap's slot, so they can be set only once the bitmap has been made.
  // With another flag value the slot keeps what CreateBitmap left there.
  if (header.offset_flag == 1) {
    BitmapSlot* slot = GetGraphicMngr()->GetSlot(static_cast<std::int32_t>(bitmap));
    slot->draw_offset_x = header.offset_x;
    slot->draw_offset_y = header.offset_y;
  }
  ClearBitmap(bitmap, 0);
  return kResultOk;
}

std::uint32_t MatchCompositePartName(std::string* out, const char* archive, const char* name) {
  const CompositeName composite = ParseCompositeName(name);
  if (!composite.ok()) {
    if (out != nullptr) {
      char text[32];
      // A bad part with index 2 gives "#002". The longest 64-bit index needs 22 bytes with the
      // sign and NUL, so 32 are enough.
      std::snprintf(text, sizeof text, "#%03zu", composite.bad_part);
      *out = text;
    }
    return 0;
  }
  // Stops at the first part not found, so *out names the earliest one in the composite name. On
  // success *out is not touched.
  for (const CompositePart& part : composite.parts) {
    if (!DataFileExists(archive, part.file_name.c_str())) {
      if (out != nullptr) *out = part.file_name;
      return 0;
    }
  }
  return 1;
}

}  // namespace kve
