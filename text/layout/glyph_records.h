// The laid-out message: one glyph record per character, reading character or event, in text
// order, each with its place in the window's text layer, its prepared image and its reveal time;
// and the link records of the last layout. The layout makes the records, ruby placement inserts
// the readings after their base characters, alignment moves them, and the message procedures
// reveal them by composing the prepared images.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <string_view>

#include "text/layout/owned_image.h"

namespace kve::layout {

enum GlyphRecordType : std::uint32_t {
  kRecordCharacter = 0,
  kRecordShifted = 1,  // a character moved within its cell in vertical writing
  kRecordReading = 2,
  kRecordEvent = 0x80000000,  // x holds the event index and y its value
};

struct GlyphRecord {
  std::uint32_t done = 0;
  std::uint32_t start_time = 0;  // ms of the message's reveal clock
  std::uint32_t fade_step = 0;
  std::uint32_t fade_length = 0;
  std::int32_t x = 0;  // top-left of the image in the text layer
  std::int32_t y = 0;
  std::int32_t shadow_x = 0;  // x and y, plus the shadow offsets when records carry them
  std::int32_t shadow_y = 0;
  std::uint32_t font_size = 0;
  OwnedImage image;        // 32-bit: the glyph with its shadow or outline
  OwnedImage plain_image;  // the bare glyph (outline style only)
  std::string ruby_word;   // UTF-8 dictionary word that starts here; empty for none
  std::uint32_t ruby_word_width = 0;
  std::uint32_t type = kRecordCharacter;
};

// The records of one layout, in text order. Insertion keeps the other records in place.
using GlyphRecordList = std::list<GlyphRecord>;

// A link of the last layout: its text as UTF-8 (at most 95 bytes, NUL-terminated) and the
// position of its first character.
struct LinkRecord {
  std::array<char, 96> text = {};
  std::int32_t x = 0;
  std::int32_t y = 0;
};
inline constexpr std::size_t kMaxLinkRecords = 16;

// Forgets the links (every layout starts so).
void ClearLinkRecords();
// Records a link, its text cut to 95 bytes at a character boundary; refused (false) for an
// empty text or when 16 are recorded.
bool AddLinkRecord(std::string_view utf8_text, std::int32_t x, std::int32_t y);
// Copies the links of the last layout into out (as many as fit) and forgets them; their count.
std::uint32_t TakeLinkRecords(std::span<LinkRecord> out);
// The number of links of the last layout, which stay.
std::uint32_t CountLinkRecords();

}  // namespace kve::layout
