// Writes tiny TrueType font files for tests, fuzzing seeds and benchmarks: every glyph is made of
// axis-aligned rectangles of ink with a chosen advance, so that its bearings, ink box and the
// pixels it covers at a given size are known in advance. A font has a known family name (with
// names in further languages when asked), chosen metrics, and may map whole ranges of characters
// to one shared glyph, which gives it the character coverage of a language without one glyph per
// character. Characters above U+FFFF are mapped like any other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kve::tools {

// A rectangle of ink in font units, y growing upward from the baseline; left < right and
// bottom < top. Coordinates are 16-bit, and so are the steps between the corners of a glyph's
// rectangles in order.
struct InkRect {
  int left = 0;
  int bottom = 0;
  int right = 0;
  int top = 0;
};

struct TestGlyph {
  std::vector<char32_t> codes;  // the characters that map to the glyph
  int advance = 0;
  std::vector<InkRect> ink;  // none: a glyph without outline (a space)
};

// Characters first..last, all mapped to the font's coverage glyph.
struct CodeRange {
  char32_t first = 0;
  char32_t last = 0;
};

// A family name in another language (a Windows language id such as 0x0411).
struct LocalName {
  std::uint16_t language = 0;
  std::string name;  // UTF-8
};

struct TestFontSpec {
  std::string family = "KVE Test Font";
  std::string style = "Regular";
  std::vector<LocalName> local_families;
  int units_per_em = 1024;
  int ascent = 896;   // hhea ascender, typographic and Windows ascent
  int descent = 128;  // positive, below the baseline
  int average_width = 512;
  int weight_class = 400;
  bool italic = false;
  bool fixed_pitch = false;
  // Code-page bits of the OS/2 table (bit 0 Latin 1, 17 Japanese, 18 simplified and 20
  // traditional Chinese), which font catalogues read as a hint of the font's languages.
  std::uint32_t code_pages = 1;
  std::vector<TestGlyph> glyphs;
  std::vector<CodeRange> coverage;  // needs no glyph of its own characters
  TestGlyph coverage_glyph{{}, 1024, {{64, 0, 960, 768}}};
};

// A font for tests whose ink lies on a grid of 1/16 em: 1024 units to the em, ascent 896 and
// descent 128 (so the cell height equals the em), average width 512. At an em of 16n pixels every
// edge falls on a multiple of n pixels. Glyphs (advance; ink as left, bottom, right, top):
//   U+0020 512, none; U+3000 1024, none;
//   'a' 512 (128, 0, 384, 512); 'b' 512 (64, 0, 448, 768); 'c' 512 (0, 0, 512, 256);
//   'd' 512 (0, 0, 32, 896), a stroke half as wide as a 1/16 em;
//   U+2014 1024 (0, 384, 1024, 448); U+2015 1024 (0, 320, 1024, 512);
//   U+2661, U+2665, U+266A, U+2606, U+FF5E, U+FF01 and U+3042 1024 (128, 0, 896, 512 + 64 k)
//   for the k-th of them, so each differs; U+2192 512 (64, 256, 448, 320) (full width by code,
//   half by advance); U+6F22 1024 (64, -64, 960, 832); U+1F600 1024 (128, 128, 896, 768).
TestFontSpec SampleFontSpec(std::string family);

// The whole font file. Glyph 0 is an empty ".notdef" of half an em; the glyphs follow in the
// order given, then the coverage glyph when there is coverage. A character listed twice keeps
// its first glyph.
std::vector<std::uint8_t> WriteTrueTypeFont(const TestFontSpec& spec);

}  // namespace kve::tools
