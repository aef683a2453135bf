// A page of Japanese message text (about 560 characters with brackets, punctuation, Latin words
// and 40 dictionary words whose readings are shown) in lines of 30 full-width characters.
//
// The break decision walks the page as the message layout does, with fixed boxes (20 pixels for
// a full-width character, 10 for a half-width one): the dictionary is matched at every
// character and the breaker decides each character. Its yardstick is ICU's line break iterator
// (the Unicode line-breaking algorithm for Japanese) filling the same lines greedily with the
// same boxes.
//
// The ruby placement lays out the readings of the page's words in IPAGothic (base 24 pixels,
// readings 9) through the font manager. Its yardstick is drawing the same reading characters
// with the same font into a work image, which placement cannot do without.
//
// Both report one page per iteration; afterwards the ratios to the yardsticks are printed.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "foundation/engine/engine_objects.h"
#include "graphics/glyphs/glyph_drawing.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "text/fonts/font_services.h"
#include "text/layout/line_breaker.h"
#include "text/layout/owned_image.h"
#include "text/layout/ruby_layout.h"
#include "text/layout/utf16_text.h"
#include "text/messages/message_services.h"
#include "text/messages/message_settings.h"
#include "text/messages/ruby_dictionary.h"

namespace kve {
namespace {

constexpr std::int32_t kLineWidth = 600;  // 30 full-width characters
constexpr std::int32_t kSize = 20;
constexpr std::int32_t kBaseSize = 24;

const std::u16string& Page() {
  static const std::u16string page =
      u"港町の朝は早い。まだ暗いうちから漁船のエンジンが低く鳴り、魚市場の明かりが"
      u"ぽつりぽつりと灯っていく。私はその音で目を覚まし、窓を開けて冷たい潮風を部屋に入れた。"
      u"向かいの坂道では、新聞配達の少年が自転車を押しながら息を切らしている。昨日の夕方、"
      u"駅前の古本屋で見つけた地図を広げると、町の東側に小さな灯台が描かれていた。店主の話では、"
      u"百年以上前に建てられたもので、今は誰も住んでいないという。朝食を済ませたら、あの灯台まで"
      u"歩いてみようと決めた。宿の女将は「途中の神社で一休みするといいですよ」と笑い、"
      u"握り飯を二つ包んでくれた。海沿いの道は思ったより長く、潮の香りと松林の影が交互に続く。"
      u"神社の石段を上りきると、境内から湾全体が見渡せた。看板には“Lighthouse Road”とある。"
      u"私は木の長椅子に腰を下ろし、握り飯を一つ食べた。塩の効いた梅干しが疲れた体に染みる。"
      u"やがて雲の切れ間から光が差し込み、灯台の白い壁がくっきりと見えてきた。「あれだ……」"
      u"思わず声が出る。港町の人々は、漁船が帰る夕方になると灯台の下に集まったという。"
      u"古本屋の地図には、girlsとboysの名前が鉛筆で小さく書き込まれていた。";
  return page;
}

struct Word {
  const char* word;
  const char* reading;
};
const Word kWords[] = {
    {"港町", "みなとまち"},
    {"漁船", "ぎょせん"},
    {"魚市場", "うおいちば"},
    {"潮風", "しおかぜ"},
    {"新聞配達", "しんぶんはいたつ"},
    {"自転車", "じてんしゃ"},
    {"古本屋", "ふるほんや"},
    {"灯台", "とうだい"},
    {"女将", "おかみ"},
    {"神社", "じんじゃ"},
    {"握り飯", "にぎりめし"},
    {"松林", "まつばやし"},
    {"境内", "けいだい"},
    {"梅干し", "うめぼし"},
    {"鉛筆", "えんぴつ"},
};

std::int32_t BoxOf(std::uint32_t code) { return code < 0x80 ? kSize / 2 : kSize; }

// The page as UTF-8 and, for each UTF-16 position, the byte offset of its character.
struct Utf8Page {
  std::string text;
  std::vector<std::size_t> offsets;
};
const Utf8Page& PageUtf8() {
  static const Utf8Page page = [] {
    Utf8Page out;
    const std::u16string& page16 = Page();
    out.offsets.resize(page16.size() + 1);
    for (std::size_t p = 0; p < page16.size(); p += layout::UnitsAt(page16, p)) {
      out.offsets[p] = out.text.size();
      icu::UnicodeString(page16.data() + p, static_cast<std::int32_t>(layout::UnitsAt(page16, p)))
          .toUTF8String(out.text);
    }
    out.offsets[page16.size()] = out.text.size();
    return out;
  }();
  return page;
}

messages::RubyDictionary& Dictionary() {
  static messages::RubyDictionary dictionary = [] {
    messages::RubyDictionary d;
    for (const Word& word : kWords) d.AddWord(word.word, word.reading);
    return d;
  }();
  return dictionary;
}

// Walks the page: returns the line count.
std::uint32_t BreakPage() {
  const std::u16string& text = Page();
  const Utf8Page& utf8 = PageUtf8();
  messages::RubyDictionary& dictionary = Dictionary();
  layout::LineBreakSettings settings;
  settings.right = kLineWidth + kSize - 1;
  settings.hang_allowance = kSize;
  settings.font_size = kSize;
  layout::LineBreaker breaker(text, settings, [&text](std::size_t p) {
    const std::int32_t box = BoxOf(layout::CodeAt(text, p));
    return layout::CharacterMetrics{box, box};
  });
  std::uint32_t lines = 1;
  std::int32_t x = 0;
  std::size_t word_end = 0;
  for (std::size_t p = 0; p < text.size(); p += layout::UnitsAt(text, p)) {
    std::size_t ruby_end = 0;
    if (p >= word_end) {
      const messages::RubyMatch match =
          dictionary.Match(std::string_view(utf8.text).substr(utf8.offsets[p]));
      if (match.entry != nullptr) ruby_end = word_end = p + match.entry->word_chars;
    }
    layout::BreakAction action = breaker.Decide(p, x, 0, ruby_end);
    if (action == layout::BreakAction::kBreakBefore) {
      ++lines;
      x = 0;
      breaker.OnLineFeed(true);
      action = breaker.Decide(p, x, 0, ruby_end);
    }
    if (action == layout::BreakAction::kBreakAndDrop) {
      ++lines;
      x = 0;
      breaker.OnLineFeed(true);
    }
    if (action == layout::BreakAction::kPlace) x += BoxOf(layout::CodeAt(text, p));
  }
  return lines;
}

void BM_BreakDecisionPage(benchmark::State& state) {
  std::uint32_t lines = 0;
  for (auto _ : state) {
    lines = BreakPage();
    benchmark::DoNotOptimize(lines);
  }
  state.SetLabel(std::to_string(lines) + " lines");
}
BENCHMARK(BM_BreakDecisionPage);

void BM_IcuLineBreakPage(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::BreakIterator> iterator(
      icu::BreakIterator::createLineInstance(icu::Locale::getJapanese(), status));
  if (U_FAILURE(status)) {
    state.SkipWithError("no ICU line break iterator");
    return;
  }
  const std::u16string& text = Page();
  const icu::UnicodeString page(false, text.data(), static_cast<std::int32_t>(text.size()));
  std::uint32_t lines = 0;
  for (auto _ : state) {
    iterator->setText(page);
    lines = 1;
    std::int32_t x = 0;
    std::int32_t start = iterator->first();
    for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator->next()) {
      std::int32_t width = 0;
      for (std::int32_t p = start; p < end; ++p) width += BoxOf(text[static_cast<std::size_t>(p)]);
      if (x > 0 && x + width > kLineWidth) {
        ++lines;
        x = 0;
      }
      x += width;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetLabel(std::to_string(lines) + " lines");
}
BENCHMARK(BM_IcuLineBreakPage);

// The engine-wide objects, a graphics manager and the page's base font and ruby font.
struct Fonts {
  std::unique_ptr<DCGraphicMngr> graphics;
  std::uint32_t base = 0;
  FontRecord ruby;
};
Fonts& TheFonts() {
  static Fonts fonts = [] {
    Fonts f;
    BuildImageTables();
    EngineObjects& objects = EngineObjects::Instance();
    fonts::InstallFontServices(objects);
    messages::InstallMessageServices(objects);
    objects.Build();
    f.graphics = std::make_unique<DCGraphicMngr>();
    SetGraphicMngr(f.graphics.get());
    f.graphics->FindOrCreateFont(&f.base, "IPAGothic", kBaseSize, 100, 0);
    std::uint32_t ruby = 0;
    f.graphics->FindOrCreateFont(&ruby, "IPAGothic", messages::GetRubySize(kBaseSize), 100, 0);
    f.graphics->GetFontInfo(&f.ruby, ruby);
    return f;
  }();
  return fonts;
}

// The base records of the page's words, where the layout would leave them.
struct Base {
  std::string word;
  std::int32_t x, y;
  std::uint32_t width;
};
std::vector<Base> PageWords() {
  std::vector<Base> bases;
  const Utf8Page& utf8 = PageUtf8();
  const std::u16string& text = Page();
  messages::RubyDictionary& dictionary = Dictionary();
  std::int32_t x = 0;
  std::int32_t y = 0;
  for (std::size_t p = 0; p < text.size(); p += layout::UnitsAt(text, p)) {
    const messages::RubyMatch match =
        dictionary.Match(std::string_view(utf8.text).substr(utf8.offsets[p]));
    if (match.entry != nullptr) {
      bases.push_back(Base{match.entry->word, x, y, match.entry->word_chars * kBaseSize});
    }
    x += kBaseSize;
    if (x >= 30 * kBaseSize) {
      x = 0;
      y += 2 * kBaseSize;
    }
  }
  return bases;
}

void BM_RubyPlacementPage(benchmark::State& state) {
  Fonts& fonts = TheFonts();
  if (fonts.base == 0) {
    state.SkipWithError("no IPAGothic");
    return;
  }
  const std::vector<Base> bases = PageWords();
  std::size_t readings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    layout::GlyphRecordList records;
    for (const Base& base : bases) {
      layout::GlyphRecord& record = records.emplace_back();
      record.x = record.shadow_x = base.x;
      record.y = record.shadow_y = base.y + kBaseSize;
      record.font_size = kBaseSize;
      record.ruby_word = base.word;
      record.ruby_word_width = base.width;
    }
    state.ResumeTiming();
    layout::LayoutRuby(&records, fonts.base, 0xFFFFFF, messages::TextShadowStyle{}, &Dictionary());
    readings = records.size() - bases.size();
  }
  state.SetLabel(std::to_string(bases.size()) + " words, " + std::to_string(readings) +
                 " readings");
}
BENCHMARK(BM_RubyPlacementPage);

void BM_DrawReadingGlyphsPage(benchmark::State& state) {
  Fonts& fonts = TheFonts();
  if (fonts.ruby.font == nullptr) {
    state.SkipWithError("no IPAGothic");
    return;
  }
  std::u32string codes;
  for (const Base& base : PageWords()) codes += Dictionary().Find(base.word)->reading_codes;
  layout::OwnedImage work;
  work.Allocate(static_cast<std::uint32_t>(fonts.ruby.font->GetCellWidth()),
                static_cast<std::uint32_t>(fonts.ruby.font->GetCellHeight()), kPixel32);
  GlyphRecord glyph;
  for (auto _ : state) {
    for (const char32_t code : codes) {
      ClearRect(work.descriptor(), nullptr);
      DrawGlyph(work.descriptor(), &glyph, code, fonts.ruby.font, 0xFFFFFF);
    }
    benchmark::DoNotOptimize(glyph);
  }
  state.SetLabel(std::to_string(codes.size()) + " readings");
}
BENCHMARK(BM_DrawReadingGlyphsPage);

}  // namespace
}  // namespace kve

int main(int argc, char** argv) {
  return kve::bench::RunWithRatios(argc, argv,
                                   {{"break decision / ICU line breaking, per page",
                                     "BM_BreakDecisionPage", "BM_IcuLineBreakPage"},
                                    {"ruby placement / drawing its glyphs, per page",
                                     "BM_RubyPlacementPage", "BM_DrawReadingGlyphsPage"}});
}
