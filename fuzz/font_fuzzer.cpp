// Feeds font bytes to the memory-font load, then rasterises a few characters of every face it
// installed at two sizes, in text-out and in outline mode, with the engine's rasteriser. Its seeds
// in corpus/font/ are two fonts of tools/truetype_writer.h: SampleFontSpec ("sample") and a
// bold italic face covering kana with a Japanese family name ("coverage").
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/text/text_conversion.h"
#include "platform/fonts/font_catalog.h"
#include "text/fonts/font_dx.h"
#include "text/fonts/rendering_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto id = kve::platform::AddPrivateFontMemory({data, size});
  if (!id) return 0;
  const std::uint32_t codes[] = {
      'A',    'g',
      0x3042, 0x6F22,
      0xEF40, 0x1F600,
      0x20,   size > 4 ? static_cast<std::uint32_t>(data[size - 1]) << 8 | data[size - 2] : 0x3000};
  for (const std::u16string& family : kve::platform::PrivateFontFamilies(*id)) {
    const auto face = kve::ToMultiByteString(family.c_str(), kve::kEncodingUtf8);
    if (!face) continue;
    for (bool outline : {false, true}) {
      kve::fonts::ResetGlyphRenderingSettings();
      if (outline) kve::fonts::DisableAntiAlias();
      for (std::int32_t font_size : {9, 48}) {
        kve::fonts::CFontDx font;
        if (font.Create(face->c_str(), font_size, 100, outline, 0, nullptr, 4, false) != 0)
          continue;
        kve::GlyphRecord glyph;
        for (std::uint32_t code : codes) font.GetGlyph(&glyph, code);
      }
    }
    break;
  }
  kve::platform::RemovePrivateFont(*id);
  return 0;
}
