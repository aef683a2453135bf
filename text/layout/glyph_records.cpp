/*
 * Holds the link records in one list shared by the whole program, filled by AddLinkRecord and
 * emptied by ClearLinkRecords or TakeLinkRecords. It has no lock, so callers must not use it from
 * several threads at once.
 */
#include "text/layout/glyph_records.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kve::layout {
namespace {

std::vector<LinkRecord> links;

}  // namespace

void ClearLinkRecords() { links.clear(); }

bool AddLinkRecord(std::string_view utf8_text, std::int32_t x, std::int32_t y) {
  if (utf8_text.empty() || links.size() >= kMaxLinkRecords) return false;
  LinkRecord record;
  std::size_t length = std::min(utf8_text.size(), record.text.size() - 1);
  // Never a part of a character: back off over continuation bytes.
  if (length < utf8_text.size()) {
    while (length > 0 && (static_cast<unsigned char>(utf8_text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(record.text.data(), utf8_text.data(), length);
  record.x = x;
  record.y = y;
  links.push_back(record);
  return true;
}

std::uint32_t TakeLinkRecords(std::span<LinkRecord> out) {
  const auto count = static_cast<std::uint32_t>(links.size());
  // Links that do not fit are lost: with 5 stored and room for 3, 3 are copied and 5 is returned.
  std::copy_n(links.begin(), std::min(links.size(), out.size()), out.begin());
  links.clear();
  return count;
}

std::uint32_t CountLinkRecords() { return static_cast<std::uint32_t>(links.size()); }

}  // namespace kve::layout
