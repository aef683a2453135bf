// A page of Japanese message text (about 400 characters with punctuation, a Latin word, a size
// tag and dictionary words whose readings are shown) laid out by the horizontal message layout
// in IPAGothic at 24 pixels with the outline shadow, its readings placed: with the glyph caches
// warm (the fonts kept from the last page) and cold (a new font manager and no kept tag fonts
// for every page). The yardstick is FreeType opening the face and rendering the same characters
// with no cache at all. A warm page should take far less than a 16 ms frame.
//
// One reveal step of the page is the drawing of all its prepared records into the text layer
// (what a step does at most).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "foundation/engine/engine_objects.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "platform/fonts/font.h"
#include "text/fonts/font_services.h"
#include "text/layout/line_alignment.h"
#include "text/layout/owned_image.h"
#include "text/layout/ruby_layout.h"
#include "text/layout/tag_fonts.h"
#include "text/layout/tagged_text_layout.h"
#include "text/messages/message_services.h"
#include "text/messages/message_settings.h"
#include "text/messages/one_shot_text.h"
#include "text/messages/ruby_dictionary.h"

namespace kve {
namespace {

constexpr std::int32_t kSize = 24;
constexpr PixelRect kRect{0, 0, 799, 599};

const char* Page() {
  return "港町の朝は早い。まだ暗いうちから漁船のエンジンが低く鳴り、魚市場の明かりがぽつりぽつりと"
         "灯っていく。私はその音で目を覚まし、窓を開けて冷たい潮風を部屋に入れた。向かいの坂道では"
         "、新聞配達の少年が自転車を押しながら息を切らしている。昨日の夕方、駅前の古本屋で見つけた"
         "地図を広げると、町の東側に小さな灯台が描かれていた。店主の話では、百年以上前に建てられた"
         "もので、今は誰も住んでいないという。<fs 32>朝食</fs>を済ませたら、あの灯台まで歩いて"
         "みようと決めた。宿の女将は「途中の神社で一休みするといいですよ」と笑い、握り飯を二つ包ん"
         "で"
         "くれた。海沿いの道は思ったより長く、潮の香りと松林の影が交互に続く。神社の石段を上りきる"
         "と"
         "、境内から湾全体が見渡せた。看板にはLighthouseとある。私は木の長椅子に腰を下ろし、握り飯"
         "を"
         "一つ食べた。";
}

constexpr const char* kWords =
    "港町\\みなとまち\n漁船\\ぎょせん\n魚市場\\うおいちば\n潮風\\しおかぜ\n新聞配達\\しんぶんはいた"
    "つ\n"
    "自転車\\じてんしゃ\n古本屋\\ふるほんや\n灯台\\とうだい\n女将\\おかみ\n神社\\じんじゃ\n"
    "握り飯\\にぎりめし\n松林\\まつばやし\n境内\\けいだい\n";

struct Setup {
  std::unique_ptr<DCGraphicMngr> graphics;
  messages::RubyDictionary dictionary;
  layout::OwnedImage layer;
};
Setup& TheSetup() {
  static Setup setup = [] {
    Setup s;
    BuildImageTables();
    EngineObjects& objects = EngineObjects::Instance();
    fonts::InstallFontServices(objects);
    messages::InstallMessageServices(objects);
    objects.Build();
    s.graphics = std::make_unique<DCGraphicMngr>();
    SetGraphicMngr(s.graphics.get());
    s.dictionary.AddWordsFromText(kWords);
    s.layer.Allocate(kRect.right + 1, kRect.bottom + 1, kPixel32);
    messages::SetMessageTypesetting(25, 150, 0, 40, 0, 1);
    return s;
  }();
  return setup;
}

std::size_t LayOutPage(layout::GlyphRecordList* records) {
  Setup& setup = TheSetup();
  std::uint32_t font_id = 0;
  if (setup.graphics->FindOrCreateFont(&font_id, "IPAGothic", kSize, 100, 0) != 0) return 0;
  layout::TextLayoutRequest request;
  request.text = Page();
  request.show_ruby = true;
  request.dictionary = &setup.dictionary;
  request.rect = kRect;
  request.line_pitch = kSize * 2;
  request.font_id = font_id;
  request.line_rules = true;
  request.text_colour = 0xFFFFFF;
  request.shadow = messages::TextShadowStyle{2, 10, 10, 0, 192};
  std::int32_t x = 0;
  std::int32_t y = 0;
  layout::TextLayoutOutcome outcome;
  layout::LayoutTaggedText(records, request, &x, &y, &outcome);
  layout::LayoutRuby(records, font_id, 0xFFFFFF, request.shadow, &setup.dictionary);
  return records->size();
}

void BM_PageLayoutWarm(benchmark::State& state) {
  layout::GlyphRecordList warm;
  if (LayOutPage(&warm) == 0) {
    state.SkipWithError("no IPAGothic");
    return;
  }
  std::size_t records = 0;
  for (auto _ : state) {
    layout::GlyphRecordList page;
    records = LayOutPage(&page);
  }
  state.SetLabel(std::to_string(records) + " records");
}
BENCHMARK(BM_PageLayoutWarm);

void BM_PageLayoutCold(benchmark::State& state) {
  std::size_t records = 0;
  for (auto _ : state) {
    TheSetup().graphics->ReplaceFontManager();
    layout::FreeTagFonts();
    layout::GlyphRecordList page;
    records = LayOutPage(&page);
  }
  state.SetLabel(std::to_string(records) + " records");
}
BENCHMARK(BM_PageLayoutCold);

void BM_FreeTypeUncachedPage(benchmark::State& state) {
  std::u32string codes;
  for (const char* p = Page(); *p != '\0';) {
    const auto lead = static_cast<unsigned char>(*p);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int i = 1; i < length; ++i) code = code << 6 | (static_cast<unsigned char>(p[i]) & 0x3F);
    if (code != U'<') codes.push_back(code);
    p += length;
  }
  platform::FontRequest request;
  request.face = u"IPAGothic";
  request.height = -kSize;
  request.charset = 128;
  for (auto _ : state) {
    const auto font = platform::Font::Create(request);
    if (font == nullptr) {
      state.SkipWithError("no IPAGothic");
      return;
    }
    for (const char32_t code : codes) {
      benchmark::DoNotOptimize(font->GetGreyGlyph(code, platform::GreyLevels::k65));
    }
  }
  state.SetLabel(std::to_string(codes.size()) + " characters");
}
BENCHMARK(BM_FreeTypeUncachedPage);

void BM_RevealStepPage(benchmark::State& state) {
  layout::GlyphRecordList page;
  if (LayOutPage(&page) == 0) {
    state.SkipWithError("no IPAGothic");
    return;
  }
  const ImageDescriptor& layer = TheSetup().layer.descriptor();
  for (auto _ : state) {
    ClearRect(layer, nullptr);
    benchmark::DoNotOptimize(messages::ComposeLayout(layer, {}, page));
  }
  state.SetLabel(std::to_string(page.size()) + " records");
}
BENCHMARK(BM_RevealStepPage);

}  // namespace
}  // namespace kve

int main(int argc, char** argv) {
  return kve::bench::RunWithRatios(
      argc, argv,
      {{"page layout, warm glyph caches / FreeType rendering with no cache", "BM_PageLayoutWarm",
        "BM_FreeTypeUncachedPage"},
       {"page layout, cold glyph caches / FreeType rendering with no cache", "BM_PageLayoutCold",
        "BM_FreeTypeUncachedPage"}});
}
