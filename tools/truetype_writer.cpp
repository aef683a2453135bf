/*
 * Builds a complete TrueType font in memory from a TestFontSpec. WriteTrueTypeFont first fixes the
 * glyph order and the character mapping, because table contents refer to glyphs by index. It then
 * fills one BigEndianWriter per table; glyf and loca come first, since that loop also gathers the
 * extremes that head, hhea and maxp report. Last, the tables are joined behind a directory and the
 * checksum field in head is patched, which has to wait until the other bytes of the file are
 * final.
 */
#include "tools/truetype_writer.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "platform/system/text.h"

namespace kve::tools {
namespace {

// Big-endian output, as every TrueType table is written.
class BigEndianWriter {
 public:
  // Keeps the low eight bits, so the wider methods built on it silently drop whatever does not fit
  // their field.
  void U8(std::uint32_t value) { bytes_.push_back(static_cast<std::uint8_t>(value)); }
  void U16(std::uint32_t value) {
    U8(value >> 8);
    U8(value);
  }
  // Negative values come out in two's complement: -128 is written as FF 80.
  void I16(int value) { U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(value))); }
  void U32(std::uint32_t value) {
    U16(value >> 16);
    U16(value & 0xFFFF);
  }
  void Tag(std::string_view tag) {
    for (char c : tag) U8(static_cast<std::uint8_t>(c));
  }
  void Zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  void Bytes(const std::vector<std::uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  void PadTo4() {
    while (bytes_.size() % 4 != 0) U8(0);
  }
  // Overwrites four bytes that were already written; at + 3 must lie inside the buffer.
  void PatchU32(std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  }
  std::size_t size() const { return bytes_.size(); }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Adds the data up as big-endian 32-bit words, wrapping modulo 2^32. A short last word is filled
// with zeros, so a table gives the same sum before and after padding: 00 00 00 01 02 yields
// 0x02000001.
std::uint32_t TableChecksum(const std::vector<std::uint8_t>& data) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      word = word << 8 | (i + j < data.size() ? data[i + j] : 0);
    }
    sum += word;
  }
  return sum;
}

struct Box {
  int x_min = 0;
  int y_min = 0;
  int x_max = 0;
  int y_max = 0;
};

// The glyph must have ink, because the box starts from the first rectangle; callers test for empty
// ink beforehand.
Box InkBox(const TestGlyph& glyph) {
  Box box{glyph.ink.front().left, glyph.ink.front().bottom, glyph.ink.front().right,
          glyph.ink.front().top};
  for (const InkRect& r : glyph.ink) {
    box.x_min = std::min(box.x_min, r.left);
    box.y_min = std::min(box.y_min, r.bottom);
    box.x_max = std::max(box.x_max, r.right);
    box.y_max = std::max(box.y_max, r.top);
  }
  return box;
}

// A simple glyph: one clockwise contour of four on-curve points per rectangle, coordinates as
// 16-bit deltas.
std::vector<std::uint8_t> GlyphData(const TestGlyph& glyph) {
  // No bytes at all means that two neighbouring loca offsets are equal, which is how the format
  // marks a glyph without outline.
  if (glyph.ink.empty()) return {};
  BigEndianWriter out;
  const Box box = InkBox(glyph);
  // The contour count, one per rectangle.
  out.I16(static_cast<int>(glyph.ink.size()));
  out.I16(box.x_min);
  out.I16(box.y_min);
  out.I16(box.x_max);
  out.I16(box.y_max);
  // The index of each contour's last point: 3 and 7 for two rectangles.
  for (std::size_t i = 0; i < glyph.ink.size(); ++i) out.U16(static_cast<std::uint32_t>(4 * i + 3));
  out.U16(0);  // no instructions
  // One flag byte per point. Bit 0 marks it as on the curve; the short and repeat bits stay clear,
  // which is why each coordinate below takes a full 16-bit delta, even a zero one.
  for (std::size_t i = 0; i < 4 * glyph.ink.size(); ++i) out.U8(0x01);
  std::vector<std::pair<int, int>> points;
  for (const InkRect& r : glyph.ink) {
    points.insert(points.end(),
                  {{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}});
  }
  // The deltas run on across contours, so a rectangle's first point is relative to the last corner
  // of the one before. The ink (128, 0, 384, 512) gives x deltas 128, 0, 256, 0 and y deltas 0,
  // 512, 0, -512.
  int previous = 0;
  for (const auto& point : points) {
    out.I16(point.first - previous);
    previous = point.first;
  }
  previous = 0;
  for (const auto& point : points) {
    out.I16(point.second - previous);
    previous = point.second;
  }
  return out.bytes();
}

std::u16string Utf16(const std::string& text) {
  return platform::ToUtf16Lossy(platform::CodePage::kUtf8, text);
}

struct NameRecord {
  std::uint16_t language;
  std::uint16_t id;
  std::u16string text;
};

std::vector<std::uint8_t> NameTable(const TestFontSpec& spec) {
  const std::string full = spec.family + " " + spec.style;
  // 0x0409 is US English. The name ids are 1 family, 2 style, 3 unique identifier, 4 full name and
  // 6 PostScript name.
  std::vector<NameRecord> records = {
      {0x0409, 1, Utf16(spec.family)}, {0x0409, 2, Utf16(spec.style)}, {0x0409, 3, Utf16(full)},
      {0x0409, 4, Utf16(full)},        {0x0409, 6, Utf16(full)},
  };
  for (const LocalName& local : spec.local_families) {
    records.push_back({local.language, 1, Utf16(local.name)});
    records.push_back({local.language, 4, Utf16(local.name + " " + spec.style)});
  }
  // The format wants the records in ascending order. Platform and encoding are the same for all of
  // them, so language and then name id decide.
  std::sort(records.begin(), records.end(), [](const NameRecord& a, const NameRecord& b) {
    return a.language != b.language ? a.language < b.language : a.id < b.id;
  });
  // PostScript names must be ASCII without blanks.
  for (NameRecord& record : records) {
    // Has to happen before the lengths and offsets below are computed from the text.
    if (record.id == 6) std::erase(record.text, u' ');
  }
  BigEndianWriter out;
  out.U16(0);
  out.U16(static_cast<std::uint32_t>(records.size()));
  // Where the strings begin: a 6-byte header and 12 bytes per record, so 66 for the five English
  // records alone.
  out.U16(static_cast<std::uint32_t>(6 + 12 * records.size()));
  std::uint32_t offset = 0;
  for (const NameRecord& record : records) {
    // Platform 3 with encoding 1 is Windows with Unicode text, stored as big-endian UTF-16.
    out.U16(3);
    out.U16(1);
    out.U16(record.language);
    out.U16(record.id);
    // Lengths and offsets count bytes, two per UTF-16 unit. Offsets are relative to the string
    // area, so the strings must be written in this same record order.
    out.U16(static_cast<std::uint32_t>(2 * record.text.size()));
    out.U16(offset);
    offset += static_cast<std::uint32_t>(2 * record.text.size());
  }
  for (const NameRecord& record : records) {
    for (char16_t unit : record.text) out.U16(unit);
  }
  return out.bytes();
}

// Format 13 (many-to-one groups) under the full-repertoire Unicode encoding: one group per run
// of characters that map to the same glyph.
std::vector<std::uint8_t> CmapTable(const std::map<char32_t, std::uint32_t>& mapping) {
  struct Group {
    char32_t first;
    char32_t last;
    std::uint32_t glyph;
  };
  std::vector<Group> groups;
  // The map iterates in ascending code order, so the groups come out sorted and without overlap,
  // as the format requires. A group grows only while the code is the next one and the glyph is the
  // same.
  for (const auto& [code, glyph] : mapping) {
    if (!groups.empty() && groups.back().last + 1 == code && groups.back().glyph == glyph) {
      groups.back().last = code;
    } else {
      groups.push_back({code, code, glyph});
    }
  }
  BigEndianWriter out;
  out.U16(0);  // version
  out.U16(1);  // one encoding record
  // Windows platform, full Unicode repertoire. The subtable starts at byte 12, after the 4-byte
  // header and this 8-byte record.
  out.U16(3);
  out.U16(10);
  out.U32(12);
  out.U16(13);
  out.U16(0);
  // The subtable's length includes its own 16-byte header.
  out.U32(static_cast<std::uint32_t>(16 + 12 * groups.size()));
  out.U32(0);  // language
  out.U32(static_cast<std::uint32_t>(groups.size()));
  for (const Group& group : groups) {
    out.U32(group.first);
    out.U32(group.last);
    out.U32(group.glyph);
  }
  return out.bytes();
}

}  // namespace

TestFontSpec SampleFontSpec(std::string family) {
  TestFontSpec spec;
  spec.family = std::move(family);
  spec.glyphs = {
      {{U' '}, 512, {}},
      {{U'\u3000'}, 1024, {}},
      {{U'a'}, 512, {{128, 0, 384, 512}}},
      {{U'b'}, 512, {{64, 0, 448, 768}}},
      {{U'c'}, 512, {{0, 0, 512, 256}}},
      {{U'd'}, 512, {{0, 0, 32, 896}}},
      {{U'\u2014'}, 1024, {{0, 384, 1024, 448}}},
      {{U'\u2015'}, 1024, {{0, 320, 1024, 512}}},
      {{U'\u2192'}, 512, {{64, 256, 448, 320}}},
      {{U'\u6F22'}, 1024, {{64, -64, 960, 832}}},
      {{U'\U0001F600'}, 1024, {{128, 128, 896, 768}}},
  };
  // k raises the top by 64 units per character, from 512 for the first to 896 for the seventh, so
  // that no two of these glyphs look alike.
  int k = 0;
  for (char32_t code :
       {U'\u2661', U'\u2665', U'\u266A', U'\u2606', U'\uFF5E', U'\uFF01', U'\u3042'}) {
    spec.glyphs.push_back({{code}, 1024, {{128, 0, 896, 512 + 64 * k++}}});
  }
  return spec;
}

std::vector<std::uint8_t> WriteTrueTypeFont(const TestFontSpec& spec) {
  std::vector<TestGlyph> glyphs;
  // Glyph 0 is what a font shows for unmapped characters, so it must come first. It has no codes,
  // and the mapping loop therefore starts at 1.
  glyphs.push_back({{}, spec.units_per_em / 2, {}});
  glyphs.insert(glyphs.end(), spec.glyphs.begin(), spec.glyphs.end());
  std::map<char32_t, std::uint32_t> mapping;
  for (std::size_t g = 1; g < glyphs.size(); ++g) {
    // emplace leaves an existing entry alone, so the first glyph listed for a character wins. The
    // coverage ranges below rely on this too: they fill gaps without replacing a character's own
    // glyph.
    for (char32_t code : glyphs[g].codes) mapping.emplace(code, static_cast<std::uint32_t>(g));
  }
  if (!spec.coverage.empty()) {
    const auto coverage_glyph = static_cast<std::uint32_t>(glyphs.size());
    glyphs.push_back(spec.coverage_glyph);
    for (const CodeRange& range : spec.coverage) {
      for (char32_t code = range.first; code <= range.last; ++code) {
        mapping.emplace(code, coverage_glyph);
      }
    }
  }

  // glyf and loca (long offsets).
  BigEndianWriter glyf;
  BigEndianWriter loca;
  Box font_box{0, 0, 0, 0};
  bool any_ink = false;
  int max_advance = 0;
  // Starts at the largest 16-bit value so that the first inked glyph sets the minimum.
  int min_left = 0x7FFF;
  int min_right = 0x7FFF;
  int max_extent = 0;
  std::size_t max_contours = 0;
  for (const TestGlyph& glyph : glyphs) {
    // The offset is taken before the glyph is appended. A reader finds a glyph's length from the
    // next offset, which is why one more entry follows the loop.
    loca.U32(static_cast<std::uint32_t>(glyf.size()));
    glyf.Bytes(GlyphData(glyph));
    glyf.PadTo4();
    // Must come before the skip below, because blank glyphs count towards the widest advance.
    max_advance = std::max(max_advance, glyph.advance);
    if (glyph.ink.empty()) continue;
    const Box box = InkBox(glyph);
    // The first inked glyph replaces the zero box; merging with it would wrongly pull the origin
    // into the font's bounds.
    font_box = any_ink
                   ? Box{std::min(font_box.x_min, box.x_min), std::min(font_box.y_min, box.y_min),
                         std::max(font_box.x_max, box.x_max), std::max(font_box.y_max, box.y_max)}
                   : box;
    any_ink = true;
    min_left = std::min(min_left, box.x_min);
    // Right bearing: for the sample 'a', 512 - 384 = 128.
    min_right = std::min(min_right, glyph.advance - box.x_max);
    // The left bearing equals x_min, so bearing plus ink width is simply x_max.
    max_extent = std::max(max_extent, box.x_max);
    max_contours = std::max(max_contours, glyph.ink.size());
  }
  loca.U32(static_cast<std::uint32_t>(glyf.size()));
  if (!any_ink) min_left = min_right = 0;

  BigEndianWriter head;
  head.U32(0x00010000);
  head.U32(0x00010000);  // font revision
  head.U32(0);           // checksum adjustment, patched below
  head.U32(0x5F0F3CF5);
  head.U16(0x000B);  // baseline at y = 0, left side bearing at x = 0, integer scaling
  head.U16(static_cast<std::uint32_t>(spec.units_per_em));
  head.Zeros(16);  // created, modified
  head.I16(font_box.x_min);
  head.I16(font_box.y_min);
  head.I16(font_box.x_max);
  head.I16(font_box.y_max);
  // Bit 0 is bold, from weight 600 upwards, and bit 1 is italic.
  head.U16((spec.weight_class >= 600 ? 1 : 0) | (spec.italic ? 2 : 0));
  head.U16(8);  // smallest readable size
  head.I16(2);  // font direction hint
  head.I16(1);  // long loca offsets
  head.I16(0);  // glyph data format

  BigEndianWriter hhea;
  hhea.U32(0x00010000);
  hhea.I16(spec.ascent);
  // The spec keeps descent positive, while this table wants it negative below the baseline.
  hhea.I16(-spec.descent);
  hhea.I16(0);
  hhea.U16(static_cast<std::uint32_t>(max_advance));
  hhea.I16(min_left);
  hhea.I16(min_right);
  hhea.I16(max_extent);
  // Caret slope as rise 1 and run 0, which is an upright caret.
  hhea.I16(1);
  hhea.I16(0);
  hhea.I16(0);
  hhea.Zeros(8);
  hhea.I16(0);
  // The number of full metric pairs. It equals the glyph count, so hmtx must hold an advance and a
  // bearing for each glyph.
  hhea.U16(static_cast<std::uint32_t>(glyphs.size()));

  BigEndianWriter hmtx;
  for (const TestGlyph& glyph : glyphs) {
    hmtx.U16(static_cast<std::uint32_t>(glyph.advance));
    hmtx.I16(glyph.ink.empty() ? 0 : InkBox(glyph).x_min);
  }

  BigEndianWriter maxp;
  maxp.U32(0x00010000);
  maxp.U16(static_cast<std::uint32_t>(glyphs.size()));
  // Most points in a glyph: four for each contour.
  maxp.U16(static_cast<std::uint32_t>(4 * max_contours));
  maxp.U16(static_cast<std::uint32_t>(max_contours));
  maxp.U16(0);
  maxp.U16(0);
  maxp.U16(2);  // zones
  maxp.Zeros(18);

  BigEndianWriter os2;
  os2.U16(4);
  os2.I16(spec.average_width);
  os2.U16(static_cast<std::uint32_t>(spec.weight_class));
  os2.U16(5);                                                    // normal width
  os2.U16(0);                                                    // installable
  for (int i = 0; i < 10; ++i) os2.I16(spec.units_per_em / 10);  // sub- and superscripts, strikeout
  os2.I16(0);                                                    // family class
  os2.Zeros(10);                                                 // PANOSE
  os2.Zeros(16);                                                 // Unicode ranges
  os2.Tag("KVE ");
  os2.U16(spec.italic ? 0x01 : spec.weight_class >= 600 ? 0x20 : 0x40);
  const char32_t first = mapping.empty() ? 0 : mapping.begin()->first;
  const char32_t last = mapping.empty() ? 0 : mapping.rbegin()->first;
  // These fields have 16 bits, so higher characters are clamped: U+1F600 is reported as 0xFFFF.
  os2.U16(std::min<std::uint32_t>(first, 0xFFFF));
  os2.U16(std::min<std::uint32_t>(last, 0xFFFF));
  os2.I16(spec.ascent);
  os2.I16(-spec.descent);
  os2.I16(0);
  os2.U16(static_cast<std::uint32_t>(spec.ascent));
  // The Windows descent is a positive distance, unlike the typographic one a few fields earlier.
  os2.U16(static_cast<std::uint32_t>(spec.descent));
  os2.U32(spec.code_pages);
  os2.U32(0);
  os2.I16(spec.units_per_em / 2);  // x height
  os2.I16(spec.ascent);            // cap height
  os2.U16(0);
  os2.U16(0x20);
  os2.U16(1);

  BigEndianWriter post;
  // Version 3 carries no glyph names, so the table ends after the fixed fields.
  post.U32(0x00030000);
  // The slant in degrees as 16.16 fixed point: -12 becomes 0xFFF40000.
  post.U32(spec.italic ? static_cast<std::uint32_t>(-12 << 16) : 0);
  post.I16(-spec.descent / 2);
  post.I16(spec.units_per_em / 20);
  post.U32(spec.fixed_pitch ? 1 : 0);
  post.Zeros(16);

  // The directory must be sorted by tag in byte order, which puts the uppercase OS/2 first. A new
  // table has to be inserted at its sorted place.
  const std::vector<std::pair<std::string_view, std::vector<std::uint8_t>>> tables = {
      {"OS/2", os2.bytes()},  {"cmap", CmapTable(mapping)}, {"glyf", glyf.bytes()},
      {"head", head.bytes()}, {"hhea", hhea.bytes()},       {"hmtx", hmtx.bytes()},
      {"loca", loca.bytes()}, {"maxp", maxp.bytes()},       {"name", NameTable(spec)},
      {"post", post.bytes()},
  };
  BigEndianWriter font;
  const auto count = static_cast<std::uint32_t>(tables.size());
  std::uint32_t power = 1;
  std::uint32_t selector = 0;
  // Finds the largest power of two not above the count, for the directory's binary-search fields.
  // Ten tables give power 8 and selector 3, hence a search range of 128 and a range shift of 32.
  while (power * 2 <= count) {
    power *= 2;
    ++selector;
  }
  font.U32(0x00010000);
  font.U16(count);
  font.U16(power * 16);
  font.U16(selector);
  font.U16(count * 16 - power * 16);
  // Data starts after the 12-byte header and 16 bytes per entry, at 172 for ten tables.
  std::uint32_t offset = 12 + 16 * count;
  std::size_t head_offset = 0;
  for (const auto& [tag, data] : tables) {
    font.Tag(tag);
    font.U32(TableChecksum(data));
    font.U32(offset);
    font.U32(static_cast<std::uint32_t>(data.size()));
    if (tag == "head") head_offset = offset;
    // The entry records the unpadded length, but the next table starts at a multiple of four: the
    // 54 bytes of head take up 56. This rounding must agree with PadTo4 in the loop below.
    offset += static_cast<std::uint32_t>((data.size() + 3) & ~std::size_t{3});
  }
  for (const auto& [tag, data] : tables) {
    font.Bytes(data);
    font.PadTo4();
  }
  // The adjustment sits 8 bytes into head. The sum is taken while that field is still zero, and
  // the unsigned subtraction may wrap; afterwards the whole file sums to 0xB1B0AFBA.
  font.PatchU32(head_offset + 8, 0xB1B0AFBA - TableChecksum(font.bytes()));
  return font.bytes();
}

}  // namespace kve::tools
