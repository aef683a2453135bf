// A page of Japanese text (about 400 characters) in IPAGothic at 24 pixels through the engine's
// rasteriser (CFontDx::GetGlyph at the default level, 4 x 4 supersampling): its distinct glyphs
// rasterised into an empty cache (cold), and the whole page read from a cache that holds them
// (warm). The yardstick is FreeType itself loading and rendering the distinct glyphs at 24 pixels
// with no cache. Afterwards prints both ratios to the yardstick; the aim is a warm page under
// 1 ms.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "text/fonts/font_dx.h"

namespace kve {
namespace {

constexpr const char* kFaceFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

const std::u32string& Page() {
  static const std::u32string page =
      U"港町の朝は早い。まだ暗いうちから漁船のエンジンが低く鳴り、魚市場の明かりが"
      U"ぽつりぽつりと灯っていく。私はその音で目を覚まし、窓を開けて冷たい潮風を部屋に入れた。"
      U"向かいの坂道では、新聞配達の少年が自転車を押しながら息を切らしている。昨日の夕方、"
      U"駅前の古本屋で見つけた地図を広げると、町の東側に小さな灯台が描かれていた。店主の話では、"
      U"百年以上前に建てられたもので、今は誰も住んでいないという。朝食を済ませたら、あの灯台まで"
      U"歩いてみようと決めた。宿の女将は「途中の神社で一休みするといいですよ」と笑い、"
      U"握り飯を二つ包んでくれた。海沿いの道は思ったより長く、潮の香りと松林の影が交互に続く。"
      U"神社の石段を上りきると、境内から湾全体が見渡せた。"
      U"私は木の長椅子に腰を下ろし、握り飯を一つ食べた。塩の効いた梅干しが疲れた体に染みる。"
      U"やがて雲の切れ間から光が差し込み、灯台の白い壁がくっきりと見えてきた。";
  return page;
}

std::vector<char32_t> DistinctCharacters() {
  const std::set<char32_t> distinct(Page().begin(), Page().end());
  return {distinct.begin(), distinct.end()};
}

void BM_EngineColdDistinctGlyphs(benchmark::State& state) {
  const std::vector<char32_t> characters = DistinctCharacters();
  fonts::CFontDx font;
  GlyphRecord glyph;
  for (auto _ : state) {
    state.PauseTiming();
    font.Create("IPAGothic", 24, 100, 0, 0, nullptr, 512, false);
    state.ResumeTiming();
    for (char32_t code : characters) font.GetGlyph(&glyph, code);
    benchmark::DoNotOptimize(glyph.pixels);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(characters.size()));
}
BENCHMARK(BM_EngineColdDistinctGlyphs)->Unit(benchmark::kMillisecond);

void BM_EngineWarmPage(benchmark::State& state) {
  fonts::CFontDx font;
  font.Create("IPAGothic", 24, 100, 0, 0, nullptr, 512, false);
  GlyphRecord glyph;
  for (char32_t code : Page()) font.GetGlyph(&glyph, code);
  for (auto _ : state) {
    for (char32_t code : Page()) font.GetGlyph(&glyph, code);
    benchmark::DoNotOptimize(glyph.pixels);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Page().size()));
}
BENCHMARK(BM_EngineWarmPage)->Unit(benchmark::kMillisecond);

void BM_FreeTypeDistinctGlyphs(benchmark::State& state) {
  const std::vector<char32_t> characters = DistinctCharacters();
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFaceFile, 0, &face) != 0) {
    state.SkipWithError("IPAGothic is not installed");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, 24);
  for (auto _ : state) {
    for (char32_t code : characters) {
      FT_Load_Char(face, code, FT_LOAD_DEFAULT);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(characters.size()));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeDistinctGlyphs)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the closing comparison.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace
}  // namespace kve

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kve::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double cold = reporter.times["BM_EngineColdDistinctGlyphs"];
  const double warm = reporter.times["BM_EngineWarmPage"];
  const double freetype = reporter.times["BM_FreeTypeDistinctGlyphs"];
  if (cold > 0 && warm > 0 && freetype > 0) {
    std::printf(
        "\n%zu characters, %zu distinct: cold %.3f ms, warm page %.3f ms, FreeType %.3f ms\n"
        "cold / FreeType %.2f, warm / FreeType %.3f (goal: warm page under 1 ms)\n",
        kve::Page().size(), kve::DistinctCharacters().size(), cold, warm, freetype, cold / freetype,
        warm / freetype);
  }
  return 0;
}
