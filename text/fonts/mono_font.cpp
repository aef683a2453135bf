/*
 * Draws characters into 1-bit bitmaps and caches them. Create sizes one pool with a fixed block of
 * bits per cache slot, GetGlyph asks the slot order for a block, and Render fills it on a miss.
 * The pool, the entries and the slot order share the same slot numbers, so they must be set up and
 * dropped together, as Create and Free do.
 */
#include "text/fonts/mono_font.h"

#include <algorithm>
#include <cstring>

#include "foundation/text/text_conversion.h"
#include "foundation/text/text_encoding.h"
#include "platform/fonts/font.h"
#include "text/fonts/code_mapping.h"
#include "text/fonts/face_settings.h"

namespace kve::fonts {

// Defined here because destroying the unique_ptr needs the full platform::Font type, which the
// header only declares.
MonoFont::MonoFont() = default;
MonoFont::~MonoFont() = default;

std::uint32_t MonoFont::Create(const char* face, std::int32_t size, std::uint32_t bold) {
  // Freeing first means that a failure below leaves an empty font, not the previous one.
  Free();
  if (size < 8 || size > 200) return kFontBadSize;
  if (face == nullptr) return kFontNotCreated;
  platform::FontRequest request;
  const auto wide = ToWideString(face);
  request.face = wide ? *wide : MixedToWideString(face);
  request.height = size;
  request.width = size / 2;
  request.weight = bold != 0 ? 700 : 400;
  request.charset = GetFaceCharset(face);
  request.pitch = 1;
  request.quality = platform::FontQuality::kDraft;
  font_ = platform::Font::Create(request);
  if (!font_) return kFontNotCreated;
  size_ = size;
  // Rounds up to whole bytes: size 20 gives 27 / 8 = 3 bytes a row, so a glyph takes 60 bytes and
  // the pool 512 * 60 = 30720.
  row_bytes_ = static_cast<std::uint32_t>(size + 7) / 8;
  pool_.assign(kCacheEntries * row_bytes_ * static_cast<std::size_t>(size), 0);
  entries_.assign(kCacheEntries, MonoGlyph{});
  slots_ = RecentSlots(kCacheEntries);
  return 0;
}

void MonoFont::Free() {
  font_.reset();
  pool_.clear();
  entries_.clear();
  slots_ = RecentSlots();
  size_ = 0;
  row_bytes_ = 0;
}

void MonoFont::GetGlyph(MonoGlyph* glyph, std::uint32_t code) {
  // No entries means no font. This must come before Find, which needs at least one slot.
  if (entries_.empty()) {
    *glyph = MonoGlyph{code, IsFullWidthCharCode(code), nullptr, 0, 0, 0, 0};
    return;
  }
  const RecentSlots::Lookup lookup = slots_.Find(code);
  MonoGlyph& entry = entries_[lookup.slot];
  if (!lookup.hit) {
    // Each slot owns a fixed block of the pool. The caller's bits pointer leads into it, so a
    // later miss that reuses the slot overwrites what it shows.
    Render(&entry, pool_.data() + lookup.slot * row_bytes_ * static_cast<std::size_t>(size_), code);
  }
  *glyph = entry;
}

void MonoFont::Render(MonoGlyph* glyph, std::uint8_t* bits, std::uint32_t code) {
  glyph->code = code;
  glyph->full_width = IsFullWidthCharCode(code);
  glyph->bits = bits;
  // The block may still hold the slot's previous glyph, and the loop below only sets bits.
  std::memset(bits, 0, row_bytes_ * static_cast<std::size_t>(size_));
  const std::u32string text = MapGlyphCode(code, GlyphFontKind::kMonochrome);
  // The rows and whole bytes of the surface that the glyph keeps.
  const auto columns = static_cast<std::int32_t>(row_bytes_ * 8);
  const platform::BitImage image =
      text.empty() ? platform::BitImage{} : font_->DrawText(text, {0, 0, columns, size_});
  // Starting values beyond both ends let the first inked pixel set both; right stays -1 when there
  // is no ink.
  std::int32_t left = columns;
  std::int32_t right = -1;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::int32_t row = image.top + static_cast<std::int32_t>(y);
    // The image can start before the origin or run past the cell, so rows and columns outside the
    // block are skipped to keep the writes within it.
    if (row < 0 || row >= size_) continue;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::int32_t column = image.left + static_cast<std::int32_t>(x);
      if (column < 0 || column >= columns || !image.Inked(x, y)) continue;
      // The leftmost pixel is the highest bit: column 10 sets 0x20 in byte 1 of its row.
      bits[static_cast<std::size_t>(row) * row_bytes_ + column / 8] |=
          static_cast<std::uint8_t>(0x80 >> (column % 8));
      left = std::min(left, column);
      right = std::max(right, column);
    }
  }
  if (right < 0) {
    left = 0;
    right = size_ / 2 - 1;
  } else {
    // At size 24 the margin is 3, so ink in columns 2 to 10 gives a box from 0 to 13.
    const std::int32_t widen = std::max(1, size_ / 8);
    left = std::max(0, left - widen);
    right = std::min(size_ - 1, right + widen);
  }
  glyph->left = left;
  glyph->right = right;
  glyph->top = 0;
  glyph->bottom = size_ - 1;
}

}  // namespace kve::fonts
