// Feeds arbitrary bytes to the message layouts: the input up to its first NUL is the message
// text (Shift-JIS or UTF-8 as the bytes decide, with escapes, leading codes and tags), the rest
// the lines of a ruby dictionary. The first byte also picks the options: readings, line rules,
// glyph fit, the shadow style, automatic indentation, size-aware lines and the alignment. The
// text is laid out horizontally and vertically into a small window of a generated face, its
// readings placed, its lines aligned and everything composed into the window's layer. Nothing
// may read or write out of bounds, and the link texts must stay within their slots.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/engine/engine_objects.h"
#include "graphics/graphic_mngr.h"
#include "platform/fonts/font_catalog.h"
#include "text/fonts/font_services.h"
#include "text/layout/glyph_records.h"
#include "text/layout/layout_results.h"
#include "text/layout/line_alignment.h"
#include "text/layout/owned_image.h"
#include "text/layout/ruby_layout.h"
#include "text/layout/tagged_text_layout.h"
#include "text/messages/message_services.h"
#include "text/messages/message_settings.h"
#include "text/messages/one_shot_text.h"
#include "text/messages/ruby_dictionary.h"
#include "text/vertical/column_alignment.h"
#include "text/vertical/vertical_readings.h"
#include "text/vertical/vertical_text_layout.h"
#include "tools/truetype_writer.h"

namespace {

constexpr kve::PixelRect kWindow{2, 2, 119, 61};

struct Fixture {
  Fixture() {
    kve::EngineObjects& objects = kve::EngineObjects::Instance();
    kve::fonts::InstallFontServices(objects);
    kve::messages::InstallMessageServices(objects);
    if (!objects.Build()) std::abort();
    font = kve::platform::AddPrivateFontMemory(
        kve::tools::WriteTrueTypeFont(kve::tools::SampleFontSpec("KVE Fuzz")));
    graphics = std::make_unique<kve::DCGraphicMngr>();
    kve::SetGraphicMngr(graphics.get());
    if (graphics->FindOrCreateFont(&font_id, "KVE Fuzz", 12, 100, 0) != 0) std::abort();
    if (!layer.Allocate(122, 64, kve::kPixel32)) std::abort();
  }
  std::optional<kve::platform::PrivateFontId> font;
  std::unique_ptr<kve::DCGraphicMngr> graphics;
  std::uint32_t font_id = 0;
  kve::layout::OwnedImage layer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const auto* begin = reinterpret_cast<const char*>(data + 1);
  const char* end = reinterpret_cast<const char*>(data + size);
  const char* split = std::find(begin, end, '\0');
  const std::string text(begin, split);
  const std::string lines(split == end ? split : split + 1, end);

  kve::messages::ResetMessageSettings();
  kve::messages::SetMessageTypesetting(25, 150, options & 0x80 ? 2 : 0, 40, options >> 7,
                                       options >> 5 & 1);
  kve::messages::SetMessageFunction(kve::messages::kSwitchSizeAwareLines, options >> 6 & 1);
  kve::messages::SetMessageFunction(kve::messages::kSwitchShadowPosition, options >> 6 & 1);
  kve::messages::SetMessageFunction(kve::messages::kSwitchWarnSpaces, options >> 5 & 1);
  kve::messages::RubyDictionary dictionary;
  dictionary.AddWordsFromText(lines.c_str());

  kve::layout::TextLayoutRequest request;
  request.text = text.c_str();
  request.show_ruby = (options & 1) != 0;
  request.dictionary = &dictionary;
  request.rect = kWindow;
  request.line_pitch = 14;
  request.font_id = fixture.font_id;
  request.glyph_fit = (options & 4) != 0;
  request.line_rules = (options & 2) != 0;
  request.text_colour = 0xFFFFFF;
  request.shadow = kve::messages::TextShadowStyle{options >> 3 & 3u, 17, 17, 0, 192};
  const std::uint32_t alignment = options >> 3 & 3u;

  kve::layout::GlyphRecordList records;
  kve::layout::TextLayoutOutcome outcome;
  std::int32_t x = kWindow.left;
  std::int32_t y = kWindow.top;
  if (kve::layout::LayoutTaggedText(&records, request, &x, &y, &outcome) != 1) std::abort();
  kve::layout::LayoutRuby(&records, fixture.font_id, 0xFF0000, request.shadow, &dictionary);
  kve::layout::AlignLines(&records, &x, kWindow, fixture.font_id, request.line_rules,
                          request.shadow, alignment);
  kve::messages::ComposeLayout(fixture.layer.descriptor(), {}, records);
  std::vector<std::uint32_t> heights;
  kve::layout::TakeLayoutResult(&heights, outcome.line_count);
  std::array<kve::layout::LinkRecord, 20> links;
  if (kve::layout::TakeLinkRecords(links) > kve::layout::kMaxLinkRecords) std::abort();

  std::vector<char> slots(2 * kve::layout::kLinkSlotBytes + 1, '\x7F');
  kve::layout::ExtractLinkTexts(std::span<char>(slots.data(), slots.size() - 1), text.c_str());
  if (slots.back() != '\x7F') std::abort();

  records.clear();
  dictionary.AddWordsFromText(lines.c_str());
  x = kWindow.right;
  y = kWindow.top;
  if (kve::vertical::LayoutVerticalText(&records, request, &x, &y, &outcome) != 1) std::abort();
  kve::vertical::LayoutVerticalReadings(&records, fixture.font_id, 0xFF0000, request.shadow,
                                        &dictionary);
  kve::vertical::AlignColumns(&records, &y, kWindow, fixture.font_id, request.line_rules,
                              alignment);
  kve::messages::ComposeLayout(fixture.layer.descriptor(), {}, records);
  return 0;
}
