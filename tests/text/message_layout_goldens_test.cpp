// Goldens of whole messages in the real Japanese faces found through fontconfig: fixed
// paragraphs (punctuation, a Latin word, dictionary words with readings, a size tag, both shadow
// styles) laid out horizontally and vertically into a fixed rectangle and composed into a layer.
// The line breaks, a digest of the record positions and a digest of the layer's pixels are
// recorded; they hold for FreeType 2.12.1 with fonts-ipafont-gothic and fonts-ipafont-mincho
// 00303 (ipag.ttf of MD5 a30bfdf4ccba9161e6b0cc1be21e2137, ipam.ttf of MD5
// 5b8b0510b291250ced9f084430b4a5ee) and are skipped with any other. Where readings lie is
// checked whatever the versions.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fonts/font.h"
#include "tests/text/file_digest.h"
#include "tests/text/message_test_support.h"
#include "text/layout/line_alignment.h"
#include "text/layout/ruby_layout.h"
#include "text/layout/tagged_text_layout.h"
#include "text/messages/message_settings.h"
#include "text/messages/one_shot_text.h"
#include "text/messages/ruby_dictionary.h"
#include "text/vertical/vertical_readings.h"
#include "text/vertical/vertical_text_layout.h"

namespace kve::layout {
namespace {

// Lays one paragraph out in two faces and two writing directions, then compares the outcome with
// recorded values. Run fills records_ and the layer, and boils both down to a Result of line
// positions, line lengths and two digests. CheckReadings then walks the records_ that Run left
// behind, so it must follow the Run it belongs to. The goldens_ flag, set once in SetUp, decides
// whether the recorded values are compared, while the placement of the readings is checked in
// either case.
constexpr const char* kFreeTypeVersion = "2.12.1";
constexpr const char* kGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr const char* kGothicDigest = "a30bfdf4ccba9161e6b0cc1be21e2137";
constexpr const char* kMinchoFile = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
constexpr const char* kMinchoDigest = "5b8b0510b291250ced9f084430b4a5ee";
// The edges are inclusive, so the layer allocated for this rectangle is 300 by 200 pixels.
constexpr PixelRect kRect{0, 0, 299, 199};

// Contains the three words that SetUp puts in the dictionary, one of them inside the size tag, so
// a reading is also laid over characters of another size. Changing the text invalidates the
// recorded values and the count in CheckReadings.
constexpr const char* kParagraph =
    "「港町の朝は早い。まだ暗いうちから<fs 20>漁船</fs>が鳴り、"
    "私は窓を開けて潮風を入れた。看板にはLighthouseとある」を見る。";

using testing::FileDigest;

// FNV-1a over the eight bytes of the value, lowest byte first, so the digest does not depend on
// the byte order of the machine. The product is meant to wrap at 64 bits.
std::uint64_t Fnv(std::uint64_t hash, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) hash = (hash ^ (value >> (8 * i) & 0xFF)) * 0x100000001B3;
  return hash;
}

struct Result {
  std::vector<std::int32_t> line_positions;  // the y (or x) of each line or column
  std::vector<std::int32_t> line_lengths;    // and its number of upright characters
  std::uint64_t records = 0xCBF29CE484222325;
  std::uint64_t pixels = 0xCBF29CE484222325;
};

class MessageLayoutGoldensTest : public testing::MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    // Both font files are compared by content as well as the FreeType version, since a different
    // outline or rasteriser would change the pixels without any fault in the layout.
    goldens_ = platform::FontEngineVersion() == kFreeTypeVersion &&
               FileDigest(kGothicFile) == kGothicDigest && FileDigest(kMinchoFile) == kMinchoDigest;
    messages::SetMessageTypesetting(25, 150, 0, 40, 0, 1);
    ASSERT_TRUE(dictionary_.AddWord("港町", "みなとまち"));
    ASSERT_TRUE(dictionary_.AddWord("漁船", "ぎょせん"));
    ASSERT_TRUE(dictionary_.AddWord("潮風", "しおかぜ"));
    ASSERT_TRUE(layer_.Allocate(kRect.right + 1, kRect.bottom + 1, kPixel32));
  }

  // Uses EXPECT throughout because gtest's ASSERT macros cannot be used in a function that returns
  // a value; a failed layout therefore still yields a Result.
  Result Run(const char* face, std::uint32_t shadow_mode, bool vertical) {
    const std::uint32_t font_id = Font(face, 16);
    EXPECT_NE(font_id, 0u);
    TextLayoutRequest request;
    request.text = kParagraph;
    request.show_ruby = true;
    request.dictionary = &dictionary_;
    request.rect = kRect;
    request.line_pitch = 30;
    request.font_id = font_id;
    request.line_rules = true;
    request.text_colour = 0xFFFFFF;
    request.shadow = messages::TextShadowStyle{shadow_mode, 10, 10, 0x202020, 192};
    // records_ is shared by the four runs, so it is emptied to let the digests and CheckReadings
    // see this layout alone.
    records_.clear();
    TextLayoutOutcome outcome;
    if (vertical) {
      // Columns start at the right edge and advance leftwards: the recorded x positions fall from
      // 278 in steps of 30, the line pitch.
      std::int32_t x = kRect.right;
      std::int32_t y = kRect.top;
      EXPECT_EQ(vertical::LayoutVerticalText(&records_, request, &x, &y, &outcome), 1u);
      vertical::LayoutVerticalReadings(&records_, font_id, 0xFFC0C0, request.shadow, &dictionary_);
    } else {
      std::int32_t x = kRect.left;
      std::int32_t y = kRect.top;
      EXPECT_EQ(LayoutTaggedText(&records_, request, &x, &y, &outcome), 1u);
      LayoutRuby(&records_, font_id, 0xFFC0C0, request.shadow, &dictionary_);
    }
    // The layer is reused as well; pixels left by the previous face would otherwise enter this
    // run's digest.
    ClearRect(layer_.descriptor(), nullptr);
    messages::ComposeLayout(layer_.descriptor(), {}, records_);

    Result result;
    for (const GlyphRecord& record : records_) {
      if (record.type != kRecordCharacter) continue;
      const std::int32_t line = vertical ? record.x : record.y;
      // A new line is recognised by a change of position between neighbouring character records.
      // Seventeen records at y 6 followed by sixteen at y 36 give the positions {6, 36} and the
      // lengths {17, 16}.
      if (result.line_positions.empty() || result.line_positions.back() != line) {
        result.line_positions.push_back(line);
        result.line_lengths.push_back(0);
      }
      ++result.line_lengths.back();
    }
    // Unlike the loop above, this one takes in readings and events too. Only position, start time
    // and type are hashed, which is why the two vertical goldens share a records digest and differ
    // in pixels.
    for (const GlyphRecord& record : records_) {
      for (const std::int64_t value :
           {std::int64_t{record.x}, std::int64_t{record.y}, std::int64_t{record.start_time},
            std::int64_t{record.type}}) {
        result.records = Fnv(result.records, static_cast<std::uint64_t>(value));
      }
    }
    const ImageDescriptor& image = layer_.descriptor();
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        result.pixels = Fnv(result.pixels, testing::PixelAt(image, x, y));
      }
    }
    return result;
  }

  // The reading records after each base that has a word, with the base.
  void CheckReadings(bool vertical) {
    std::size_t readings = 0;
    const GlyphRecord* base = nullptr;
    for (const GlyphRecord& record : records_) {
      if (record.type != kRecordReading) {
        // Records without a word leave the base as it is, so a reading is matched to the last word
        // before it in the list.
        if (!record.ruby_word.empty()) base = &record;
        continue;
      }
      // Returns from this function only; the calling test goes on with its other comparisons.
      ASSERT_NE(base, nullptr);
      ++readings;
      if (vertical) {
        // Readings stand to the right of their column: a 16-pixel base at x 278 needs them at 294
        // or beyond.
        EXPECT_GE(record.x, base->x + static_cast<std::int32_t>(base->font_size));
      } else {
        EXPECT_LT(record.y, base->y);
        // The reading may overhang the word at either side but has to touch its span, from the
        // base's left edge to ruby_word_width further on.
        EXPECT_GE(record.x + static_cast<std::int32_t>(record.image.width()), base->x);
        EXPECT_LE(record.x, base->x + static_cast<std::int32_t>(base->ruby_word_width));
      }
    }
    // One record per kana: みなとまち has five, ぎょせん and しおかぜ four each.
    EXPECT_EQ(readings, 5u + 4u + 4u);
  }

  bool goldens_ = false;
  messages::RubyDictionary dictionary_;
  GlyphRecordList records_;
  OwnedImage layer_;
};

struct Golden {
  const char* face;
  std::uint32_t shadow_mode;
  bool vertical;
  std::vector<std::int32_t> lines;
  std::vector<std::int32_t> lengths;
  std::uint64_t records;
  std::uint64_t pixels;
};

TEST_F(MessageLayoutGoldensTest, ParagraphsInTheIpaFaces) {
  const Golden goldens[] = {
      {"IPAGothic",
       1,
       false,
       {6, 36, 66, 96},
       {17, 16, 20, 6},
       536433097143275120u,
       11798216801812259464u},
      {"IPAMincho",
       2,
       false,
       {6, 36, 66, 96},
       {17, 16, 20, 6},
       10938748067790410488u,
       7226288931602927908u},
      {"IPAGothic",
       2,
       true,
       {278, 248, 218, 188, 158, 128, 98},
       {10, 10, 10, 9, 9, 10, 9},
       14947219546666542245u,
       13581100068892641178u},
      {"IPAMincho",
       1,
       true,
       {278, 248, 218, 188, 158, 128, 98},
       {10, 10, 10, 9, 9, 10, 9},
       14947219546666542245u,
       15559161346143714029u},
  };
  for (const Golden& golden : goldens) {
    SCOPED_TRACE(std::string(golden.face) + (golden.vertical ? " vertical" : " horizontal"));
    // The dictionary words serve every layout.
    const Result result = Run(golden.face, golden.shadow_mode, golden.vertical);
    // Comes before the goldens_ test so that it runs with any FreeType version and font release.
    CheckReadings(golden.vertical);
    if (!goldens_) continue;
    // Joined into text so that a failure prints the new positions in a form that can be pasted
    // into the table.
    std::string lines;
    for (std::int32_t line : result.line_positions) lines += std::to_string(line) + ", ";
    EXPECT_EQ(result.line_positions, golden.lines) << lines;
    EXPECT_EQ(result.line_lengths, golden.lengths);
    EXPECT_EQ(result.records, golden.records) << std::hex << "0x" << result.records;
    EXPECT_EQ(result.pixels, golden.pixels) << std::hex << "0x" << result.pixels;
  }
  // Skipping only after the loop lets the reading checks of all four layouts run first.
  if (!goldens_) {
    GTEST_SKIP() << "goldens recorded with FreeType " << kFreeTypeVersion
                 << " and the IPA faces 00303; here FreeType " << platform::FontEngineVersion();
  }
}

}  // namespace
}  // namespace kve::layout
