/*
 * Loads the parts of a composite picture name one after another and merges them into one raw
 * picture. The constructor splits the name into parts_, and PreCheck then works on the head part:
 * it starts the load, waits for size_ to become non-zero, composes the part and drops it. data_
 * and size_ are reused for each part and at last take the finished canvas, so Decode finds it
 * where a plain file would be.
 */
#include "graphics/procedures/image_synth_procedure.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <utility>

#include "foundation/engine/result_word.h"
#include "foundation/files/file_cache.h"
#include "foundation/loader/background_loader.h"
#include "foundation/text/kanji_numerals.h"
#include "graphics/compose.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

constexpr const char* kNotAPicture =
    "指定されたファイル [ %s : %s ] はBGではない、もしくはサポート外の形式のデータです";
constexpr const char* kNoMemory = "何らかの要因によりメモリが確保できません";

enum class PartRead { kOk, kNotAPicture, kNoMemory };

std::unique_ptr<std::uint8_t[]> TryAllocate(std::uint64_t size) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]);
}

// A part's pixels as an image: the file's own plain pixels, or the unpacked or widened copy kept
// in storage. 24-bit pixels become 32-bit words with the fourth byte 0.
PartRead ReadPartImage(std::span<const std::uint8_t> file, RawPictureHeader* header,
                       std::unique_ptr<std::uint8_t[]>* storage, ImageDescriptor* image) {
  const std::optional<RawPictureHeader> read = ReadRawPictureHeader(file);
  if (!read || read->packing > 1 || read->width == 0 || read->height == 0) {
    return PartRead::kNotAPicture;
  }
  const std::int32_t format = PixelFormatFromHeader(*read);
  const std::uint64_t pixel_bytes = RawPixelBytes(*read);
  // A file shorter than a header would wrap this subtraction, so the header read must have refused
  // it. Packed files have to hold the full pixel byte count too.
  if (format < 0 || file.size() - kRawPictureHeaderSize < pixel_bytes) {
    return PartRead::kNotAPicture;
  }
  *header = *read;
  const std::uint8_t* plain = file.data() + kRawPictureHeaderSize;
  std::unique_ptr<std::uint8_t[]> unpacked;
  if (read->packing == 1) {
    // The unpacker works on whole pictures, so the block has room for a header and the pixels
    // start at the same offset as in the file.
    unpacked = TryAllocate(kRawPictureHeaderSize + pixel_bytes);
    if (!unpacked) return PartRead::kNoMemory;
    UnpackDeltaPlanes(unpacked.get(), file.data());
    plain = unpacked.get() + kRawPictureHeaderSize;
  }
  const std::uint32_t bytes_per_pixel = BytesPerPixel(static_cast<std::uint32_t>(format));
  const std::uint64_t pixels = std::uint64_t{read->width} * read->height;
  // A 100 x 50 picture goes from 15000 bytes to 20000. The old block may be plain's memory, so it
  // is replaced only after the loop.
  if (read->bits_per_pixel == 24) {
    std::unique_ptr<std::uint8_t[]> widened = TryAllocate(pixels * 4);
    if (!widened) return PartRead::kNoMemory;
    for (std::uint64_t i = 0; i < pixels; ++i) {
      std::memcpy(widened.get() + i * 4, plain + i * 3, 3);
      widened[i * 4 + 3] = 0;
    }
    unpacked = std::move(widened);
    plain = unpacked.get();
  }
  *storage = std::move(unpacked);
  // The image owns nothing: it points into the file's bytes or into storage, and both must outlive
  // it.
  image->pixels = const_cast<std::uint8_t*>(plain);
  image->width = read->width;
  image->height = read->height;
  image->format = static_cast<std::uint32_t>(format);
  image->bytes_per_pixel = bytes_per_pixel;
  image->pitch = static_cast<std::int32_t>(read->width * bytes_per_pixel);
  return PartRead::kOk;
}

}  // namespace

DCProcImageSynth::DCProcImageSynth(CThread* owner, const char* archive, const char* file)
    : CProcLoadDeferred(owner, archive, file, true) {
  // parts_ stays empty here. PreCheck lets a cached picture through before it looks at the parts,
  // and otherwise reports kSynthNoParts.
  if (setting_up_ != 0 || not_from_cache_ == 0) return;
  CompositeName name = ParseCompositeName(FileName());
  if (!name.ok()) {
    // bad_part counts from 0, so 1 is reported as the second part.
    ReportFatalScriptErrorF(
        *owner, "指定された合成ファイル名 [ %s ] の第%sパートにファイル名が記述されていません",
        file, FormatKanjiNumber(static_cast<std::uint32_t>(name.bad_part + 1)).c_str());
  }
  single_part_ = name.parts.size() == 1;
  parts_.assign(std::make_move_iterator(name.parts.begin()),
                std::make_move_iterator(name.parts.end()));
}

std::string DCProcImageSynth::LoadFailureText() const {
  char text[1024];
  std::snprintf(text, sizeof text, kNotAPicture, ArchiveText(), FileName().c_str());
  return text;
}

// Returns 1 to be called again, 0 when the data is ready for Decode, or a failure code.
std::uint32_t DCProcImageSynth::PreCheck() {
  // The whole picture came from the file cache.
  if (not_from_cache_ == 0) return 0;
  if (parts_.empty()) return kSynthNoParts;
  if (head_pending_) StartPartLoad();
  const std::uint32_t size = LoadedSize();
  // Zero means that the loader has not answered yet. A part found in the cache has its size
  // already and is composed in this same call.
  if (size == 0) return 1;
  if (size == kLoadFailed) return kSynthPartNotLoaded;
  // A lone part is not composed, so its bytes reach Decode untouched and may be a BMP. Parts to be
  // composed must be raw pictures.
  if (single_part_) return 0;
  // A part that came from the cache needs no storing. This and the composing both read the head
  // part, so they come before the pop.
  if (head_from_queue_) {
    StoreInFileCache(ArchiveOrNull(), parts_.front().file_name.c_str(), data_.buffer, size);
  }
  ComposeHeadPart(size);
  parts_.pop_front();
  if (!parts_.empty()) {
    head_pending_ = true;
    return 1;
  }
  FinishCanvas();
  return 0;
}

void DCProcImageSynth::StartPartLoad() {
  head_pending_ = false;
  // The old size must go before the new load starts, or PreCheck would take the previous part's
  // size for this one's.
  data_ = DataHolder{};
  StoreResultWord(&size_, 0);
  const char* part_name = parts_.front().file_name.c_str();
  std::uint32_t cached_size = 0;
  // Zero from the cache means that the part is not there and has to be queued.
  head_from_queue_ = FetchFromFileCache(&data_, &cached_size, ArchiveOrNull(), part_name) == 0;
  if (head_from_queue_) {
    QueueDataFileLoad(&data_, &size_, ArchiveOrNull(), part_name, 0, 0);
  } else {
    StoreResultWord(&size_, cached_size);
  }
}

void DCProcImageSynth::ComposeHeadPart(std::uint32_t size) {
  const CompositePart& part = parts_.front();
  RawPictureHeader header;
  std::unique_ptr<std::uint8_t[]> storage;
  ImageDescriptor image;
  switch (ReadPartImage({data_.buffer, size}, &header, &storage, &image)) {
    case PartRead::kOk:
      break;
    case PartRead::kNotAPicture:
      ReportFatalScriptErrorF(*GetOwner(), kNotAPicture, ArchiveText(), part.file_name.c_str());
    case PartRead::kNoMemory:
      ReportFatalScriptError(kNoMemory, *GetOwner());
  }
  // The first part sets the canvas's size and pixel format. Its position, operation and level are
  // not used.
  if (!canvas_block_) {
    // The size fields are 16 bits each: the product is taken in 64 bits.
    const std::uint64_t block_size =
        std::uint64_t{image.width} * image.height * image.bytes_per_pixel + kRawPictureHeaderSize;
    // Checked before the cast to 32 bits: 65535 x 65535 pixels of 4 bytes are 17179344900 bytes.
    if (block_size >= kMaxHolderLoad) ReportFatalScriptError(kNoMemory, *GetOwner());
    canvas_block_ = TryAllocate(block_size);
    if (!canvas_block_) ReportFatalScriptError(kNoMemory, *GetOwner());
    canvas_size_ = static_cast<std::uint32_t>(block_size);
    canvas_header_ = header;
    canvas_ = image;
    // The copied descriptor still points at the part's own pixels, which go away with storage or
    // data_, so it is turned to the block.
    canvas_.pixels = canvas_block_.get() + kRawPictureHeaderSize;
    std::memcpy(canvas_.pixels, image.pixels, block_size - kRawPictureHeaderSize);
    return;
  }
  std::int32_t x = 0;
  std::int32_t y = 0;
  // A position in the name wins over the offset in the picture's header; with neither, the part
  // goes to the top left corner.
  if (part.has_position) {
    x = part.x;
    y = part.y;
  } else if (header.offset_flag == 1) {
    x = header.offset_x;
    y = header.offset_y;
  }
  ComposeAt(canvas_, x, y, image, part.operation, part.level);
}

// The block's header space is unwritten until now. The rows are unpacked and perhaps widened, so
// the kept header is changed to match them.
void DCProcImageSynth::FinishCanvas() {
  RawPictureHeader header = canvas_header_;
  header.packing = 0;
  if (header.bits_per_pixel == 24) {
    header.bits_per_pixel = 32;
    header.subtype = 7;
  }
  WriteRawPictureHeader(canvas_block_.get(), header);
  data_.owned = std::move(canvas_block_);
  // Taken from the new owner, since the move has left canvas_block_ null.
  data_.buffer = data_.owned.get();
  StoreResultWord(&size_, canvas_size_);
}

}  // namespace kve
