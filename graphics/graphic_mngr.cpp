/*
 * Keeps the table of numbered bitmap slots and offers pixel services on them through one published
 * manager pointer. A slot counts as occupied while its owner holds a pixel block; CreateBitmap
 * empties the slot, allocates, and installs the new block under the slot's lock, and FreeBitmap
 * drops it under the same lock. Descriptor lookups also register a read hold, which FreeBitmap
 * gives back. The free functions fetch the published manager first and report failure, or do
 * nothing, when there is none.
 */
#include "graphics/graphic_mngr.h"

#include <atomic>
#include <cstring>
#include <new>

#include "graphics/bitmap_read_scope.h"
#include "graphics/image_result.h"

namespace kve {
namespace {

// Does not own the manager. The release store and acquire load ensure that a thread which sees the
// pointer also sees the finished object behind it.
std::atomic<DCGraphicMngr*> published_manager{nullptr};
std::atomic<DematImageHook> demat_image_hook{nullptr};

// Memory from the aligned operator new[] has to go back through the matching aligned delete with
// the same alignment, which is why the slot's owner carries this function as its deleter.
void FreePixelBlock(std::uint8_t* block) { ::operator delete[](block, std::align_val_t{16}); }

std::uint8_t* AllocPixelBlock(std::size_t size) {
  // A zero-sized bitmap still gets a block, so that "held" and "empty" stay distinguishable.
  auto* block = static_cast<std::uint8_t*>(
      ::operator new[](size == 0 ? 16 : size, std::align_val_t{16}, std::nothrow));
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

// Bytes per pixel of the packed form of ReadBitmapPixels; 0 for formats without one.
std::uint32_t PackedBytesPerPixel(std::uint32_t format) {
  switch (format) {
    case kPixel555:
      return 2;
    case kPixel24:
      return 3;
    case kPixel32:
      return 4;
    case kPixel8:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

void SetDematImageHook(DematImageHook hook) { demat_image_hook.store(hook); }

DCGraphicMngr::DCGraphicMngr()
    : font_manager_(MakeFontManager()), slots_(std::make_unique<BitmapSlot[]>(kSlotCount)) {}

// The state changes first, so code reached from the steps below already reads 240 from GetState.
// Slots are freed one by one because FreeBitmap also ends movie records and read holds, which
// deleting the array would not do; installed movie links must therefore outlive the manager.
DCGraphicMngr::~DCGraphicMngr() {
  state_ = kStateDestroying;
  FreeWaveTables(*this);
  tone_curves_.Clear();
  for (std::int32_t number = 0; number < kSlotCount; ++number) FreeBitmap(number);
}

BitmapSlot* DCGraphicMngr::GetSlot(std::int32_t number) {
  if (number < 0 || number >= kSlotCount) return nullptr;
  return &slots_[number];
}

// The copy shares the pixel block without owning it, so its pointer is dead once the bitmap is
// freed or replaced.
std::uint32_t DCGraphicMngr::GetBitmapDescriptor(ImageDescriptor* descriptor, std::int32_t number) {
  ImageDescriptor* own = GetDescriptorPtr(number);
  if (own == nullptr) return 0;
  *descriptor = *own;
  return 1;
}

ImageDescriptor* DCGraphicMngr::GetDescriptorPtr(std::int32_t number) {
  BitmapSlot* slot = GetSlot(number);
  if (slot == nullptr || !slot->owner) return nullptr;
  HoldForReading(*slot, number);
  return &slot->descriptor;
}

std::uint32_t DCGraphicMngr::GetBitmapStamp(std::int32_t number) {
  BitmapSlot* slot = GetSlot(number);
  // FreeBitmap leaves the old stamp in the slot, so emptiness has to be tested here or a stale
  // reference would still match.
  if (slot == nullptr || !slot->owner) return 0xFFFFFFFF;
  return slot->stamp;
}

std::uint32_t DCGraphicMngr::LockBitmap(std::int32_t number) {
  BitmapSlot* slot = GetSlot(number);
  if (slot == nullptr) return 0;
  // The owner is tested after locking because it is reset under this lock. A caller must unlock
  // only after a result of 1.
  slot->lock.Lock();
  if (!slot->owner) {
    slot->lock.Unlock();
    return 0;
  }
  return 1;
}

// Occupancy is not checked, so a thread that frees a bitmap while holding its recursive lock can
// still release that lock.
std::uint32_t DCGraphicMngr::UnlockBitmap(std::int32_t number) {
  BitmapSlot* slot = GetSlot(number);
  if (slot == nullptr) return 0;
  slot->lock.Unlock();
  return 1;
}

std::uint32_t DCGraphicMngr::CreateBitmap(std::int32_t number, std::int32_t width,
                                          std::int32_t height, std::uint32_t format) {
  BitmapSlot* slot = GetSlot(number);
  if (slot == nullptr) return 0;
  std::uint32_t stamp = slot->stamp;
  // Decided before FreeBitmap, which empties the owner this test looks at. With the keep flag on,
  // an occupied slot with stamp 5 keeps 5; an empty one takes the next counter value.
  if (!slot->owner || keep_stamp_ == 0) stamp = stamp_counter_++;
  FreeBitmap(number);
  if (format == kPixel24Source) format = kPixel24;
  if (format >= kPixelFormatCount || width < 0 || height < 0) return 0;
  const std::uint32_t bytes_per_pixel = BytesPerPixel(format);
  std::size_t size = 0;
  std::size_t row = 0;
  // The row is checked on its own because the descriptor stores it as a signed 32-bit value:
  // 536870912 pixels of 4 bytes make 0x80000000 and are refused even at height 1.
  if (!ImageByteSize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                     bytes_per_pixel, &size) ||
      !ImageByteSize(static_cast<std::uint32_t>(width), 1, bytes_per_pixel, &row) ||
      row > 0x7FFFFFFF) {
    return 0;
  }
  std::uint8_t* block = AllocPixelBlock(size);
  if (block == nullptr) return 0;
  // Movie threads look at the owner under the lock, so they never see a half-filled slot.
  slot->lock.Lock();
  slot->descriptor = ImageDescriptor{block,
                                     static_cast<std::int32_t>(row),
                                     static_cast<std::uint32_t>(width),
                                     static_cast<std::uint32_t>(height),
                                     format,
                                     bytes_per_pixel};
  slot->stamp = stamp;
  slot->owner = std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)>(block, FreePixelBlock);
  slot->lock.Unlock();
  return 1;
}

std::uint32_t DCGraphicMngr::FreeBitmap(std::int32_t number) {
  if (!LockBitmap(number)) return 0;
  BitmapSlot& slot = slots_[number];
  slot.owner.reset();
  slot.lock.Unlock();
  // The hold and the movie record are dealt with after the unlock, so DestroyMovieRecord does not
  // run under the lock taken here.
  ReleaseReadHold(slot);
  if (slot.movie_link != 0xFFFFFFFF) {
    if (movie_links_ != nullptr) movie_links_->DestroyMovieRecord(slot.movie_link);
    slot.movie_link = 0xFFFFFFFF;
    slot.last_movie_frame = 0xFFFFFFFF;
  }
  slot.draw_offset_x = -1;
  slot.draw_offset_y = -1;
  return 1;
}

WaveSlot* DCGraphicMngr::GetWaveSlot(std::uint32_t slot) {
  return slot < kWaveSlotCount ? &wave_slots_[slot] : nullptr;
}

// *fits is written only when the result is kImageOk; a span that does not fit is still kImageOk,
// with a flag of 0.
std::uint32_t DCGraphicMngr::CheckWaveSpan(std::uint32_t* fits, std::uint32_t slot,
                                           std::int32_t phase, std::uint32_t count) {
  const WaveSlot* wave = GetWaveSlot(slot);
  if (wave == nullptr) return kImageNoSuchSlot;
  if (wave->valid == 0) return kImageWaveSlotEmpty;
  std::uint64_t start = 0;
  *fits = WaveWindowFits(*wave, phase, count, &start) ? 1 : 0;
  return kImageOk;
}

DCGraphicMngr* GetGraphicMngr() { return published_manager.load(std::memory_order_acquire); }
void SetGraphicMngr(DCGraphicMngr* manager) {
  published_manager.store(manager, std::memory_order_release);
}

void FreeAllBitmaps() {
  DCGraphicMngr* manager = GetGraphicMngr();
  if (manager == nullptr) return;
  for (std::int32_t number = 0; number < DCGraphicMngr::kSlotCount; ++number) {
    manager->FreeBitmap(number);
  }
}

std::uint32_t ReadBitmapPixels(void* buffer, std::uint64_t* size, std::uint64_t buffer_size,
                               std::int32_t number) {
  DCGraphicMngr* manager = GetGraphicMngr();
  ImageDescriptor image;
  if (manager == nullptr || !manager->GetBitmapDescriptor(&image, number))
    return kImageFormatsDiffer;
  const std::uint32_t packed = PackedBytesPerPixel(image.format);
  if (packed == 0) return kImageFormatsDiffer;
  const std::uint64_t row = std::uint64_t{image.width} * packed;
  const std::uint64_t total = row * image.height;
  if (buffer_size < total || (buffer == nullptr && total != 0)) return kImageDestinationFormat;
  auto* out = static_cast<std::uint8_t*>(buffer);
  // A bitmap of width 0 can still have rows while buffer is null, so the loop is skipped when
  // there is nothing to copy.
  for (std::uint32_t y = 0; total != 0 && y < image.height; ++y) {
    const std::uint8_t* in = image.Row(y);
    if (packed == image.bytes_per_pixel) {
      std::memcpy(out, in, row);
    } else {
      // Reached when stored and packed sizes differ, as for 24-bit pixels: the fourth byte is
      // dropped, so pixel 1 moves from bytes 4-6 to bytes 3-5.
      for (std::uint32_t x = 0; x < image.width; ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
    }
    out += row;
  }
  *size = total;
  return kImageOk;
}

std::uint32_t SwitchBitmapFormat(std::int32_t number, std::uint32_t format) {
  DCGraphicMngr* manager = GetGraphicMngr();
  ImageDescriptor* image = manager != nullptr ? manager->GetDescriptorPtr(number) : nullptr;
  if (image == nullptr) return kImageEmptyBitmap;
  if (image->format == format) return kImageOk;
  // Both formats use 4 bytes per pixel, so the block is relabelled in place. Going to 32 bits
  // overwrites the fourth byte with opaque alpha, so alpha does not survive a trip to 24 bits and
  // back.
  if (image->format == kPixel24 && format == kPixel32) {
    image->format = kPixel32;
    SetAlphaOpaque(*image);
    return kImageOk;
  }
  if (image->format == kPixel32 && format == kPixel24) {
    image->format = kPixel24;
    return kImageOk;
  }
  return kImageFormatChange;
}

std::uint32_t WriteBitmapPixels(std::int32_t number, std::int32_t width, std::int32_t height,
                                std::uint32_t format, const void* pixels,
                                const std::int32_t* draw_offset, bool padded_rows) {
  DCGraphicMngr* manager = GetGraphicMngr();
  // Tested before CreateBitmap, so null pixels leave the slot's present bitmap untouched.
  if (manager == nullptr || pixels == nullptr) return 0;
  if (!manager->CreateBitmap(number, width, height, format)) return 0;
  BitmapSlot* slot = manager->GetSlot(number);
  const ImageDescriptor image = slot->descriptor;
  // The layout of the source follows the format asked for: a format-7 source already has
  // 4-byte pixels and is copied as it is, only format 1 comes packed in 3 bytes.
  const bool packed = format == kPixel24;
  const std::uint64_t pixel_bytes = packed ? 3 : image.bytes_per_pixel;
  std::uint64_t source_row = pixel_bytes * image.width;
  // Rounds up to a multiple of 4: five 3-byte pixels take 15 bytes, and the next row starts at 16.
  if (padded_rows) source_row = (source_row + 3) & ~std::uint64_t{3};
  const auto* in = static_cast<const std::uint8_t*>(pixels);
  for (std::uint32_t y = 0; y < image.height; ++y, in += source_row) {
    std::uint8_t* out = image.Row(y);
    if (packed) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        std::memcpy(out + 4 * x, in + 3 * x, 3);
        out[4 * x + 3] = 0;
      }
    } else {
      std::memcpy(out, in, std::size_t{image.width} * image.bytes_per_pixel);
    }
  }
  if (DematImageHook demat = demat_image_hook.load()) demat(image);
  // Has to follow CreateBitmap, since freeing the old bitmap resets both offsets to -1.
  if (draw_offset != nullptr) {
    slot->draw_offset_x = draw_offset[0];
    slot->draw_offset_y = draw_offset[1];
  }
  return 1;
}

std::uint32_t FillBitmap(std::int32_t number, std::uint32_t colour) {
  DCGraphicMngr* manager = GetGraphicMngr();
  ImageDescriptor image;
  // The fill works through a copied descriptor, which points at the bitmap's own pixels.
  if (manager == nullptr || !manager->GetBitmapDescriptor(&image, number)) return 0;
  if (colour == 0) {
    ClearRect(image, nullptr);
  } else {
    FillImageRect(image, nullptr, colour);
  }
  return 1;
}

}  // namespace kve
