// The BMP half of the image-file module: our own reader and writer of Windows bitmaps.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/images/image_codecs.h"

namespace kve::platform::image_codecs {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;

// The numbers are those stored in the file's compression field, which ReadHeader copies unchecked;
// IsSupported refuses values not named here.
enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kAlphaBitFields = 6,
};

// Fields are little-endian and may lie at odd offsets, so they are put together byte by byte: 0x34
// 0x12 reads as 0x1234.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// One channel of a bit-field pixel, scaled to 8 bits; missing (mask 0) gives `absent`.
struct Field {
  std::uint32_t mask = 0;
  std::uint32_t shift = 0;
  std::uint32_t max = 0;

  // For mask 0x7C00 the shift is 10, five bits are set and max is 31. A full 32-bit mask is
  // handled apart, because shifting 1u by 32 is undefined.
  explicit Field(std::uint32_t m) : mask(m) {
    if (mask == 0) return;
    shift = static_cast<std::uint32_t>(std::countr_zero(mask));
    const std::uint32_t bits = static_cast<std::uint32_t>(std::popcount(mask >> shift));
    max = bits >= 32 ? 0xFFFFFFFF : (1u << bits) - 1;
  }
  std::uint8_t Take(std::uint32_t pixel, std::uint8_t absent) const {
    if (mask == 0) return absent;
    // Held in 64 bits because a wide channel times 255 would overflow 32.
    const std::uint64_t value = (pixel & mask) >> shift;
    // With max 31, a value of 31 gives 255 and 16 gives 131. A mask with gaps can yield more than
    // max, which is held at 255: mask 0x5 has max 3 but reaches 5.
    return static_cast<std::uint8_t>(value > max ? 255 : value * 255 / max);
  }
};

struct Header {
  // Sizes are 64-bit so that DecodeBmp can negate the lowest 32-bit height without overflow.
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: rows top-down
  std::uint32_t bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colours_used = 0;
  std::uint32_t masks[4] = {};  // red, green, blue, alpha
  // Where the colour table starts, counted from the beginning of the file; its entries are
  // palette_entry bytes apart.
  std::size_t palette_offset = 0;
  std::uint32_t palette_entry = 4;
};

// Checks only that the header lies within the data and fills h; the caller must still test the
// format, the size and the pixel offset. All offsets from p count from the start of the file, so
// the info header begins at 14.
bool ReadHeader(std::span<const std::uint8_t> bytes, Header& h) {
  if (bytes.size() < kFileHeaderSize + 4) return false;
  const std::uint8_t* p = bytes.data();
  const std::uint32_t info_size = U32(p + 14);
  // Takes the 12-byte core header or anything from 40 bytes up; longer headers begin with the same
  // 40-byte fields.
  if (info_size != kCoreHeaderSize && info_size < kInfoHeaderSize) return false;
  if (bytes.size() - kFileHeaderSize < info_size) return false;
  h.palette_offset = kFileHeaderSize + info_size;
  if (info_size == kCoreHeaderSize) {
    // Core sizes are unsigned 16-bit values, so such an image is never top-down, and its palette
    // entries have three bytes instead of four.
    h.width = U16(p + 18);
    h.height = U16(p + 20);
    h.bits = U16(p + 24);
    h.palette_entry = 3;
    return true;
  }
  h.width = static_cast<std::int32_t>(U32(p + 18));
  h.height = static_cast<std::int32_t>(U32(p + 22));
  h.bits = U16(p + 28);
  h.compression = U32(p + 30);
  h.colours_used = U32(p + 46);
  if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
    // The masks follow a 40-byte header, or are part of a longer one.
    const std::size_t at = kFileHeaderSize + kInfoHeaderSize;
    // A header of 56 bytes has room for the 40 basic ones and four masks of 4 bytes; with a
    // shorter one, plain bit fields bring red, green and blue only.
    const std::size_t count = h.compression == kAlphaBitFields || info_size >= 56 ? 4 : 3;
    if (bytes.size() < at + 4 * count) return false;
    for (std::size_t i = 0; i < count; ++i) h.masks[i] = U32(p + at + 4 * i);
    if (info_size == kInfoHeaderSize) h.palette_offset += 4 * count;
  } else if (h.bits == 16) {
    // Without stored masks, 16-bit pixels are read as five bits per channel. The alpha mask stays
    // 0 here and in the 32-bit case, so Field::Take reports those pixels as opaque.
    h.masks[0] = 0x7C00;
    h.masks[1] = 0x03E0;
    h.masks[2] = 0x001F;
  } else if (h.bits == 32) {
    h.masks[0] = 0xFF0000;
    h.masks[1] = 0x00FF00;
    h.masks[2] = 0x0000FF;
  }
  return true;
}

// Ties each compression to the depths that the decoder handles. Run-length images must also be
// bottom-up, since DecodeRle counts rows from the bottom. DecodeBmp relies on run-length data
// having at most 8 bits, for which it allocates the index plane.
bool IsSupported(const Header& h) {
  switch (h.compression) {
    case kRgb:
      return h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 ||
             h.bits == 32;
    case kRle8:
      return h.bits == 8 && h.height > 0;
    case kRle4:
      return h.bits == 4 && h.height > 0;
    case kBitFields:
    case kAlphaBitFields:
      return h.bits == 16 || h.bits == 32;
    default:
      return false;
  }
}

// Indices of a run-length coded image into the index plane (rows top first). Pixels the codes
// skip keep index 0.
bool DecodeRle(std::span<const std::uint8_t> data, bool four_bits, std::uint32_t width,
               std::uint32_t height, std::vector<std::uint8_t>& indices) {
  std::size_t at = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;  // counted from the bottom row
  // Pixels outside the image are dropped, but x still advances, so an overlong run neither wraps
  // to the next row nor writes past the plane. Row 0 of the stream in an image 3 high lands in
  // plane row 2.
  auto put = [&](std::uint8_t index) {
    if (x < width && y < height) indices[std::size_t{height - 1 - y} * width + x] = index;
    ++x;
  };
  while (at + 2 <= data.size()) {
    const std::uint8_t count = data[at];
    const std::uint8_t value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (std::uint32_t i = 0; i < count; ++i) {
        // A 4-bit run alternates the two halves of its byte, high half first: count 5 with 0x12
        // draws 1, 2, 1, 2, 1.
        put(four_bits ? static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 15) : value);
      }
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of image
        return true;
      case 2:  // move
        // Codes cut off by the end of the data make the whole decode fail, unlike a stream that
        // merely lacks its end mark.
        if (at + 2 > data.size()) return false;
        x += data[at];
        y += data[at + 1];
        at += 2;
        break;
      default: {  // literal pixels, padded to a 16-bit boundary
        // Here value is a pixel count from 3 to 255. Five 4-bit pixels take 3 bytes, and the step
        // below moves on by 4 to stay on a 16-bit boundary.
        const std::size_t bytes = four_bits ? (value + 1u) / 2 : value;
        if (at + bytes > data.size()) return false;
        for (std::uint32_t i = 0; i < value; ++i) {
          put(four_bits ? static_cast<std::uint8_t>(i % 2 == 0 ? data[at + i / 2] >> 4
                                                               : data[at + i / 2] & 15)
                        : data[at + i]);
        }
        at += (bytes + 1) & ~std::size_t{1};
      }
    }
    // Once past the top row nothing more can be drawn, so the rest of the data is ignored.
    if (y >= height) return true;
  }
  // A stream without its end mark keeps what it drew.
  return true;
}

}  // namespace

// Palettised images are decoded in two steps, first to an index plane and then to colours, while
// deeper ones are written straight to BGRA. The result has its top row first whatever the order in
// the file.
std::optional<DecodedImage> DecodeBmp(std::span<const std::uint8_t> bytes) {
  Header h;
  if (!ReadHeader(bytes, h) || !IsSupported(h) || h.width <= 0 || h.height == 0) {
    return std::nullopt;
  }
  const bool top_down = h.height < 0;
  const std::uint64_t width = static_cast<std::uint64_t>(h.width);
  const std::uint64_t height = static_cast<std::uint64_t>(top_down ? -h.height : h.height);
  if (!IsAcceptedImageSize(width, height)) return std::nullopt;
  // The file header's own offset to the pixels; ReadHeader has already made sure that these bytes
  // exist.
  const std::size_t offset = U32(bytes.data() + 10);
  if (offset > bytes.size()) return std::nullopt;
  const std::span<const std::uint8_t> data = bytes.subspan(offset);

  const bool run_length = h.compression == kRle8 || h.compression == kRle4;
  // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
  const std::uint64_t stride = (width * h.bits + 31) / 32 * 4;
  // The row loop reads without further bounds checks and depends on this test. Run-length data has
  // no size known in advance, so DecodeRle checks as it goes.
  if (!run_length && stride * height > data.size()) return std::nullopt;

  const bool palettised = h.bits <= 8;
  // The 1, 4, 16 and 32-bit depths stay kOther; only 8-bit images also hand their indices to the
  // caller.
  ImageClass image_class = ImageClass::kOther;
  if (h.bits == 24) image_class = ImageClass::k24Bit;
  if (h.bits == 8) image_class = ImageClass::kIndexed;
  DecodedImage image =
      MakeImage(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), image_class);
  std::vector<std::uint8_t> indices;
  if (palettised) indices.assign(width * height, 0);

  if (run_length) {
    if (!DecodeRle(data, h.compression == kRle4, image.width, image.height, indices)) {
      return std::nullopt;
    }
  } else {
    const Field fields[4] = {Field(h.masks[0]), Field(h.masks[1]), Field(h.masks[2]),
                             Field(h.masks[3])};
    for (std::uint64_t row = 0; row < height; ++row) {
      const std::uint8_t* in = data.data() + row * stride;
      const std::uint64_t y = top_down ? row : height - 1 - row;
      std::uint8_t* out = image.bgra.data() + y * width * 4;
      for (std::uint64_t x = 0; x < width; ++x) {
        if (palettised) {
          const std::uint64_t bit = x * h.bits;
          // The leftmost pixel sits in the highest bits. At 4 bits, pixel 3 starts at bit 12, so
          // it is in byte 1 with shift 0, the low half.
          const std::uint32_t shift = 8 - h.bits - bit % 8;
          indices[y * width + x] =
              static_cast<std::uint8_t>((in[bit / 8] >> shift) & ((1u << h.bits) - 1));
        } else if (h.bits == 24) {
          // The file stores blue, green, red, the same order as the buffer, so three bytes can be
          // copied as they are.
          std::memcpy(out + 4 * x, in + 3 * x, 3);
          out[4 * x + 3] = 255;
        } else {
          const std::uint32_t pixel = h.bits == 16 ? U16(in + 2 * x) : U32(in + 4 * x);
          // The masks are ordered red, green, blue, alpha but the output is BGRA, hence index 2
          // first. Missing colours become 0 and missing alpha 255.
          out[4 * x] = fields[2].Take(pixel, 0);
          out[4 * x + 1] = fields[1].Take(pixel, 0);
          out[4 * x + 2] = fields[0].Take(pixel, 0);
          out[4 * x + 3] = fields[3].Take(pixel, 255);
        }
      }
    }
  }

  if (palettised) {
    // A count of 0 in the header means the full table, 16 entries at 4 bits for example.
    std::uint32_t count = h.colours_used != 0 ? h.colours_used : 1u << h.bits;
    const std::size_t room = h.palette_offset < bytes.size() ? bytes.size() - h.palette_offset : 0;
    // The header may claim more entries than the file holds, so the count is cut to 256 and to the
    // whole entries that fit in the remaining bytes.
    count = static_cast<std::uint32_t>(std::min<std::size_t>({count, 256, room / h.palette_entry}));
    const std::uint8_t* palette = bytes.data() + h.palette_offset;
    for (std::size_t i = 0; i < indices.size(); ++i) {
      std::uint8_t* out = image.bgra.data() + 4 * i;
      // An index beyond the table keeps the zeroed colour from MakeImage and so comes out black.
      // Only three bytes are copied, as the fourth of a long entry is not a colour.
      if (indices[i] < count) std::memcpy(out, palette + indices[i] * h.palette_entry, 3);
      out[3] = 255;
    }
    // Moved only after the loop above, which still reads the plane.
    if (image_class == ImageClass::kIndexed) image.indices = std::move(indices);
  }
  return image;
}

bool EncodeBmp(const ImageRows& rows, std::vector<std::uint8_t>& out) {
  const std::uint32_t bytes_per_pixel = rows.alpha ? 4 : 3;
  // Rounds each row up to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, stored as 16.
  const std::uint64_t stride = (std::uint64_t{rows.width} * bytes_per_pixel + 3) & ~3ull;
  const std::uint64_t data_size = stride * rows.height;
  const std::uint64_t file_size = kFileHeaderSize + kInfoHeaderSize + data_size;
  // The size fields in the file have 32 bits. Refusing here, before anything is appended, leaves
  // out unchanged.
  if (file_size > 0xFFFFFFFF) return false;
  out.reserve(file_size);
  out.push_back('B');
  out.push_back('M');
  PutU32(out, static_cast<std::uint32_t>(file_size));
  PutU32(out, 0);
  // The pixels begin at byte 54, right after the two headers, as no palette is written.
  PutU32(out, kFileHeaderSize + kInfoHeaderSize);
  PutU32(out, kInfoHeaderSize);
  PutU32(out, rows.width);
  // A positive height means that the bottom row comes first, which the loop below must match.
  PutU32(out, rows.height);
  PutU16(out, 1);
  PutU16(out, bytes_per_pixel * 8);
  PutU32(out, kRgb);
  PutU32(out, static_cast<std::uint32_t>(data_size));
  // The unit is pixels per metre: 72 per inch times 39.37 inches is about 2835.
  PutU32(out, 2835);  // 72 dots per inch
  PutU32(out, 2835);
  PutU32(out, 0);
  PutU32(out, 0);
  for (std::uint32_t r = 0; r < rows.height; ++r) {
    // Walks the source from its last row up. Its rows are pitch bytes apart and its pixels 4 bytes
    // wide, even when only 3 of them are stored.
    const std::uint8_t* in = rows.pixels + std::size_t{rows.height - 1 - r} * rows.pitch;
    const std::size_t start = out.size();
    for (std::uint32_t x = 0; x < rows.width; ++x) {
      out.insert(out.end(), in + 4 * x, in + 4 * x + bytes_per_pixel);
    }
    // Pads the row with zeros to the stride, measured from where this row began, so bytes already
    // in out don't matter.
    out.resize(start + stride, 0);
  }
  return true;
}

}  // namespace kve::platform::image_codecs
