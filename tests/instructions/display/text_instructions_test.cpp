// The ruby, link, image-character, measuring and styled-text rows of groups $91 and $92 run by
// the interpreter over the real message settings, dictionary, layouts and fonts: their argument
// order, checks, messages and results, and the out areas that are sized by the operation before
// anything is written. Scripts keep their texts and buffers in the save-data area, whose script
// pointers are the offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/saves/save_data_area.h"
#include "foundation/text/text_mode.h"
#include "instructions/display/display_instruction_rows.h"
#include "interpreter/vm/group_dispatch.h"
#include "tests/instructions/display/display_script.h"
#include "tests/text/message_test_support.h"
#include "text/fonts/font_table.h"
#include "text/layout/glyph_records.h"
#include "text/layout/layout_results.h"

namespace kve {
namespace {

using Words = std::vector<std::uint32_t>;
using testing::DisplayOutcome;

// Each of the first two areas is 0x200 bytes long before the next begins. The ruby test also puts
// short texts at 0x700 and 0x720, inside the second one, so its text there must stay short.
constexpr std::uint32_t kText = 0x400;   // the first text
constexpr std::uint32_t kText2 = 0x600;  // the second text
constexpr std::uint32_t kOut = 0x800;    // where rows write
// Differs from the zeros that SetUp writes, so a row that stores even a zero byte or a NUL is
// noticed.
constexpr std::uint8_t kSentinel = 0xAA;
constexpr std::int32_t kSize = 20;

// Adds the interpreter and the save-data area to the message fixture. The base is set up first and
// torn down last, because the rows run on the settings, dictionary and fonts it prepares.
class TextInstructionsTest : public testing::MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    if (GetSaveDataArea().empty()) AllocateWorkBuffers();
    // Clears the part that holds the fixed offsets above. Addresses taken from Last lie at the
    // other end of the area and are outside this, so tests that look for stray writes there mark
    // them first.
    std::memset(GetSaveDataArea().data(), 0, 0x4000);
    RegisterDisplayInstructions();
    // The records are global and a test may leave some behind, so they are cleared before and
    // after each one.
    layout::ClearLinkRecords();
    font_ = fonts::AddFontFace(testing::kLayoutFace, 4);
    // A number without a face would make the rows refuse the font, and the tests would then fail
    // far from the cause.
    ASSERT_NE(fonts::GetFontFaceName(static_cast<std::int32_t>(font_)), nullptr);
    head_ = std::make_unique<CThread>(nullptr, 0, 0, 0, false, 0);
  }
  void TearDown() override {
    head_->DeleteFollowingThreads();
    // One test switches the text mode to UTF-8. Without this the tests after it would have their
    // character codes read differently.
    SetTextMode(0);
    layout::ClearLinkRecords();
    MessageTest::TearDown();
  }

  DisplayOutcome Run(const std::vector<testing::DisplayStep>& steps) {
    return testing::ContinueDisplayScript(testing::LoadDisplaySteps(head_.get(), steps));
  }

  static std::uint8_t* At(std::uint32_t offset) { return GetSaveDataArea().data() + offset; }
  static void PutText(std::uint32_t offset, const std::string& text) {
    std::memcpy(At(offset), text.c_str(), text.size() + 1);
  }
  static std::string TextAt(std::uint32_t offset) {
    return reinterpret_cast<const char*>(At(offset));
  }
  static Words WordsAt(std::uint32_t offset, std::size_t count) {
    Words words(count);
    std::memcpy(words.data(), At(offset), count * 4);
    return words;
  }
  // The pointer whose space ends bytes after it.
  static std::uint32_t Last(std::uint32_t bytes) {
    return static_cast<std::uint32_t>(GetSaveDataArea().size()) - bytes;
  }
  // Fills the bytes at the offset with the sentinel; true while they still hold it.
  static void Mark(std::uint32_t offset, std::size_t bytes) {
    std::memset(At(offset), kSentinel, bytes);
  }
  // Stops at the first changed byte, so a single stray NUL is enough to fail. It must be given the
  // same range that Mark filled.
  static bool Untouched(std::uint32_t offset, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
      if (At(offset)[i] != kSentinel) return false;
    }
    return true;
  }

  std::uint32_t font_ = 0;
  std::unique_ptr<CThread> head_;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

constexpr char kInvalidPointer[] = "無効なポインタ";

TEST_F(TextInstructionsTest, EveryRowHasItsHandler) {
  const std::pair<std::uint8_t, std::uint8_t> rows[] = {
      {0x91, 0x94}, {0x91, 0x95}, {0x91, 0x96}, {0x91, 0x97}, {0x91, 0x98},
      {0x91, 0x99}, {0x91, 0x9A}, {0x91, 0x9B}, {0x91, 0x9C}, {0x91, 0x9D},
      {0x91, 0x9E}, {0x92, 0x94}, {0x92, 0x97}, {0x92, 0x98}, {0x92, 0x99},
      {0x92, 0x9B}, {0x92, 0x9C}, {0x92, 0x9D}, {0x92, 0x9E}, {0x92, 0x9F}};
  // A null entry would be a row that was not registered. On failure the two numbers print together
  // in hex, so group $91 with row $94 reads 9194.
  for (const auto& [group, sub] : rows)
    EXPECT_NE((*GroupInstructionTable(group))[sub], nullptr) << std::hex << int(group) << int(sub);
}

TEST_F(TextInstructionsTest, SetRubyWordAddsRemovesAndClears) {
  PutText(kText, "語");
  PutText(kText2, "ご");
  PutText(0x700, "言");
  PutText(0x720, "げん");
  ASSERT_EQ(Run({{0x91, 0x94, {kText, kText2}}, {0x91, 0x94, {0x700, 0x720}}}).fatal, "");
  ASSERT_EQ(messages::GetRubyDictionary().entries().size(), 2u);
  // Without a reading only that word goes.
  ASSERT_EQ(Run({{0x91, 0x94, {kText, 0}}}).fatal, "");
  ASSERT_EQ(messages::GetRubyDictionary().entries().size(), 1u);
  EXPECT_EQ(messages::GetRubyDictionary().entries().front().word, "言");
  // Without a word the dictionary empties, whatever the reading.
  ASSERT_EQ(Run({{0x91, 0x94, {0, kText2}}}).fatal, "");
  EXPECT_TRUE(messages::GetRubyDictionary().entries().empty());

  // One entry to a line, the word and its reading divided by a backslash. The last line counts
  // without a line feed. The row pushes 1 for success, not the number of entries.
  PutText(kText, "甲\\こう\n乙\\おつ");
  EXPECT_EQ(Run({{0x91, 0x96, {kText}}}).stack, Words{1});
  EXPECT_EQ(messages::GetRubyDictionary().entries().size(), 2u);
}

TEST_F(TextInstructionsTest, FindRubyWordsNeedsRoomForTheWholeListing) {
  ASSERT_TRUE(messages::AddRubyWord("語", "ご"));
  ASSERT_TRUE(messages::GetRubyDictionary().AddOneTimeWord("言", "げん"));
  PutText(kText, "言語と言語");
  // In the order in which the words stand in the text. The one-time word answers for its first
  // occurrence alone, so five characters give three lines: one for it and two for the lasting
  // word.
  const std::string listing = "言\\げん\n語\\ご\n語\\ご\n";

  // Too small, or null: the script ends before anything is written, and the one-time word stays.
  for (const std::uint32_t out : {Last(listing.size()), 0u}) {
    if (out != 0) Mark(out, listing.size());
    const DisplayOutcome small = Run({{0x91, 0x95, {out, kText}}});
    EXPECT_TRUE(Contains(small.fatal, kInvalidPointer)) << small.fatal;
    EXPECT_TRUE(out == 0 || Untouched(out, listing.size()));
  }

  // Exactly the listing and its NUL.
  const std::uint32_t exact = Last(listing.size() + 1);
  const DisplayOutcome found = Run({{0x91, 0x95, {exact, kText}}});
  EXPECT_EQ(found.fatal, "");
  EXPECT_EQ(found.stack, Words{3});
  EXPECT_EQ(TextAt(exact), listing);
  // The one-time word was used once.
  EXPECT_EQ(Run({{0x91, 0x95, {kOut, kText}}}).stack, Words{2});
  EXPECT_EQ(TextAt(kOut), "語\\ご\n語\\ご\n");
}

TEST_F(TextInstructionsTest, ExtractLinkTextsCountsOrFillsWholeSlots) {
  // The tag counts in either case, and the empty link at the end gives no text, so three tags make
  // a count of 2.
  PutText(kText, "<l>one</l> and <L>two</L><l></l>");
  Mark(kOut, 256);
  EXPECT_EQ(Run({{0x91, 0x9E, {0, kText}}}).stack, Words{2});
  EXPECT_TRUE(Untouched(kOut, 256));

  // Each text takes a slot of 128 bytes. In 200 bytes the first would fit and the second would
  // not, and the row refuses the whole instead of writing the one.
  const std::uint32_t one_slot = Last(200);
  Mark(one_slot, 200);
  const DisplayOutcome small = Run({{0x91, 0x9E, {one_slot, kText}}});
  EXPECT_TRUE(Contains(small.fatal, kInvalidPointer)) << small.fatal;
  EXPECT_TRUE(Untouched(one_slot, 200));

  const std::uint32_t two_slots = Last(256);
  const DisplayOutcome extracted = Run({{0x91, 0x9E, {two_slots, kText}}});
  EXPECT_EQ(extracted.fatal, "");
  EXPECT_EQ(extracted.stack, Words{2});
  EXPECT_EQ(TextAt(two_slots), "one");
  EXPECT_EQ(TextAt(two_slots + 128), "two");
}

TEST_F(TextInstructionsTest, TakeLinkRecordsWritesTheRecordsOnceThereIsRoom) {
  // No links: nothing to write, even without an area.
  EXPECT_EQ(Run({{0x92, 0x9E, {0}}}).stack, Words{0});

  ASSERT_TRUE(layout::AddLinkRecord("go", 3, 4));
  ASSERT_TRUE(layout::AddLinkRecord("back", -5, 6));
  // A record is 104 bytes: 96 for the text, then two 4-byte numbers at + 96 and + 100. The two
  // records need 208, so this area is good for half of them.
  const std::uint32_t one_record = Last(104);
  Mark(one_record, 104);
  const DisplayOutcome small = Run({{0x92, 0x9E, {one_record}}});
  EXPECT_TRUE(Contains(small.fatal, kInvalidPointer)) << small.fatal;
  EXPECT_TRUE(Untouched(one_record, 104));
  EXPECT_EQ(layout::CountLinkRecords(), 2u);  // still there

  // Success hands the records over and empties the list, while the refusal above kept both. A
  // script that passed too small an area has lost nothing.
  const DisplayOutcome taken = Run({{0x92, 0x9E, {kOut}}});
  EXPECT_EQ(taken.fatal, "");
  EXPECT_EQ(taken.stack, Words{2});
  EXPECT_EQ(TextAt(kOut), "go");
  EXPECT_EQ(WordsAt(kOut + 96, 2), (Words{3, 4}));
  EXPECT_EQ(TextAt(kOut + 104), "back");
  EXPECT_EQ(WordsAt(kOut + 104 + 96, 2), (Words{static_cast<std::uint32_t>(-5), 6}));
  EXPECT_EQ(layout::CountLinkRecords(), 0u);
}

TEST_F(TextInstructionsTest, TakeLayoutResultCountsWithoutAnAreaAndTakesWithOne) {
  layout::LayoutResults* results = layout::GetLayoutResults();
  ASSERT_NE(results, nullptr);
  // Three values need 12 bytes. Counting with a null area and the refused 8-byte area both leave
  // the result stored, so the third call can still take it whole.
  const std::uint32_t id = results->Store({10, 20, 30});
  EXPECT_EQ(Run({{0x92, 0x94, {0, id}}}).stack, Words{3});

  const std::uint32_t two_words = Last(8);
  Mark(two_words, 8);
  const DisplayOutcome small = Run({{0x92, 0x94, {two_words, id}}});
  EXPECT_TRUE(Contains(small.fatal, kInvalidPointer)) << small.fatal;
  EXPECT_TRUE(Untouched(two_words, 8));

  EXPECT_EQ(Run({{0x92, 0x94, {kOut, id}}}).stack, Words{3});
  EXPECT_EQ(WordsAt(kOut, 3), (Words{10, 20, 30}));
  // Taken: the id is unknown now.
  EXPECT_EQ(Run({{0x92, 0x94, {kOut, id}}}).stack, Words{0});
}

TEST_F(TextInstructionsTest, GetMessageParamWritesWhatTheNumberNames) {
  messages::GetMessageSettings().last_text_x = 12;
  messages::GetMessageSettings().last_text_y = 34;
  messages::GetMessageSettings().last_layout_colour = 0x00ABCDEF;
  // Parameter 257 is one word and 256 is two. Marking 8 bytes shows that the one-word read leaves
  // the second word alone.
  Mark(kOut, 8);
  ASSERT_EQ(Run({{0x92, 0x9B, {kOut, 257}}}).fatal, "");
  EXPECT_EQ(WordsAt(kOut, 1), Words{0x00ABCDEF});
  EXPECT_TRUE(Untouched(kOut + 4, 4));
  ASSERT_EQ(Run({{0x92, 0x9B, {kOut, 256}}}).fatal, "");
  EXPECT_EQ(WordsAt(kOut, 2), (Words{12, 34}));

  // The room is checked for both words of parameter 256 before the first is stored, so one word of
  // space stays as it was.
  const std::uint32_t one_word = Last(4);
  Mark(one_word, 4);
  const DisplayOutcome small = Run({{0x92, 0x9B, {one_word, 256}}});
  EXPECT_TRUE(Contains(small.fatal, kInvalidPointer)) << small.fatal;
  EXPECT_TRUE(Untouched(one_word, 4));
  // The pointer is good here, which leaves the number as the only thing to refuse.
  const DisplayOutcome unknown = Run({{0x92, 0x9B, {kOut, 258}}});
  EXPECT_TRUE(Contains(unknown.fatal, "無効なパラメータ番号 [ 258 ] が指定されました"))
      << unknown.fatal;
}

TEST_F(TextInstructionsTest, SetLinkFontAnswersWithItsOwnCodes) {
  const std::uint32_t long_face = fonts::AddFontFace(std::string(96, 'F').c_str(), 4);
  // Results: 0 set, 1 no usable face, 2 a bad size, 3 a bad width. The 96-letter face name gets
  // the same 1 as the unknown number 99, and zero for both size and width is accepted.
  const struct {
    std::vector<std::int64_t> pushed;
    std::uint32_t result;
  } cases[] = {
      {{font_, 24, 100, 1, 0}, 0}, {{99, 24, 100, 0, 0}, 1},   {{long_face, 24, 100, 0, 0}, 1},
      {{font_, 3, 100, 0, 0}, 2},  {{font_, 24, 24, 0, 0}, 3}, {{font_, 0, 0, 0, 1}, 0},
  };
  for (const auto& c : cases) {
    // None of the cases passes 77, so finding it afterwards means that the row stored no size. It
    // is put back before each case because an accepted one overwrites it.
    messages::GetMessageSettings().link_font.size = 77;
    const DisplayOutcome outcome = Run({{0x92, 0x9D, c.pushed}});
    EXPECT_EQ(outcome.stack, Words{c.result}) << c.pushed[0] << " " << c.pushed[1];
    // Only a font that is set changes the settings.
    EXPECT_EQ(messages::GetMessageSettings().link_font.size == 77, c.result != 0);
  }
  // These come from the last case, whose final value is the italic flag; the first case passed 0
  // there.
  EXPECT_EQ(messages::GetMessageSettings().link_font.face, testing::kLayoutFace);
  EXPECT_EQ(messages::GetMessageSettings().link_font.italic, 1u);

  ASSERT_EQ(Run({{0x92, 0x9F, {0x00FF8000}}}).fatal, "");
  EXPECT_EQ(messages::GetMessageSettings().link_colour, 0x00FF8000u);
}

TEST_F(TextInstructionsTest, RubyFontOfAnUnknownNumberClearsTheFace) {
  ASSERT_EQ(Run({{0x92, 0x97, {font_, 12, 80, 1, -2, 0x00112233, 0x00445566}}}).fatal, "");
  // A reference, not a copy, so the checks after the second script see what that script changed.
  const messages::RubyFontSettings& ruby = messages::GetMessageSettings().ruby_font;
  EXPECT_EQ(ruby.face, testing::kLayoutFace);
  EXPECT_EQ(ruby.y_offset, -2);
  EXPECT_EQ(ruby.text_colour, 0x00112233u);
  // Font 99 is no error for this row, unlike the link font row: the face becomes empty and the
  // other values are still taken. It has no colour arguments and puts 0xFFFFFFFF in both,
  // replacing those of the first script.
  ASSERT_EQ(Run({{0x91, 0x97, {99, 10, 90, 3, 4}}}).fatal, "");
  EXPECT_EQ(ruby.face, "");
  EXPECT_EQ(ruby.size, 10);
  EXPECT_EQ(ruby.x_offset, 3);
  EXPECT_EQ(ruby.text_colour, 0xFFFFFFFFu);
  EXPECT_EQ(ruby.shadow_colour, 0xFFFFFFFFu);
}

TEST_F(TextInstructionsTest, SettingsRowsEndTheScriptWithTheirMessages) {
  const struct {
    testing::DisplayStep step;
    const char* message;
  } cases[] = {
      {{0x91, 0x98, {25, 150, 0, 101, 0, 0}},
       "無効な読み仮名のサイズレート [ 101 ] が指定されました"},
      {{0x91, 0x98, {25, 150, 0, 40, -1, 0}},
       "無効な読み仮名の為の余白サイズ [ -1 ] が指定されました"},
      {{0x91, 0x9A, {0x12345, 1}}, "無効なファンクション番号 [ 74565 ] が指定されました"},
      {{0x91, 0x9A, {0x80000001, -1}}, "無効なファンクションパラメータ [ -1 ] が指定されました"},
  };
  for (const auto& c : cases) {
    const DisplayOutcome outcome = Run({c.step});
    EXPECT_TRUE(Contains(outcome.fatal, c.message)) << c.message << ": " << outcome.fatal;
  }
  // The same rows with values inside the limits: a rate of 50 and a margin of 3 pass where 101 and
  // -1 did not. The last value of row $98 is the fade time.
  ASSERT_EQ(Run({{0x91, 0x98, {30, 0, 2, 50, 3, 1}}, {0x91, 0x9A, {0x80000009, 1}}}).fatal, "");
  EXPECT_EQ(messages::GetMessageSettings().fade_time, 1u);
  EXPECT_EQ(messages::GetMessageSettings().ruby_size_rate, 50u);
  EXPECT_EQ(messages::GetMessageFunction(0x80000009), 1);
  EXPECT_EQ(Run({{0x91, 0x99, {6}}}).stack, Words{1});
}

TEST_F(TextInstructionsTest, ImageCharacterCodesAreUtf16WhileTheTextIsUtf8) {
  // At 32 by 16 the bitmap holds two 16 by 16 images side by side; the UTF-8 part of the test
  // takes the second, at x 16.
  MakeBitmap(3, 32, 16, [](std::int32_t, std::int32_t) { return 0xFF00FF00u; });
  // Shift-JIS: the user-defined 0xFF05 stands for U+F005.
  ASSERT_EQ(Run({{0x92, 0x98, {0xFF05, 3, 0, 0, 16, 16}}}).fatal, "");
  EXPECT_NE(messages::FindImageChar(0xF005), nullptr);
  // From here on a code is taken as UTF-16 itself: 0xF007 names U+F007 directly, and 0xFF06, of
  // the kind accepted a moment ago, is refused. Image characters are looked up by UTF-16 in both
  // modes.
  ASSERT_TRUE(SetTextMode(1));
  const DisplayOutcome utf8 = Run({{0x92, 0x98, {0xFF06, 3, 0, 0, 16, 16}}});
  EXPECT_TRUE(Contains(utf8.fatal, "無効な文字コード [ 65286 ] が指定されました")) << utf8.fatal;
  EXPECT_EQ(messages::FindImageChar(0xF006), nullptr);
  ASSERT_EQ(Run({{0x92, 0x98, {0xF007, 3, 16, 0, 16, 16}}}).fatal, "");
  EXPECT_NE(messages::FindImageChar(0xF007), nullptr);

  const struct {
    std::vector<std::int64_t> pushed;
    const char* message;
  } refusals[] = {
      {{0xF008, 9, 0, 0, 16, 16}, "無効なビットマップ [ 9 ] が指定されました"},
      {{0xF008, 3, 0, 0, 0, 16}, "無効なイメージサイズ [ 0 , 16 ] が指定されました"},
  };
  for (const auto& c : refusals) {
    const DisplayOutcome outcome = Run({{0x92, 0x98, c.pushed}});
    EXPECT_TRUE(Contains(outcome.fatal, c.message)) << c.message << ": " << outcome.fatal;
  }
}

TEST_F(TextInstructionsTest, MeasuringRowsPushTheOperationsResult) {
  PutText(kText, "ab");
  PutText(kText2, "abab");
  // Each extent goes to its own word, so the two widths can be compared. Only their order is
  // tested, as exact widths depend on how the font is rendered.
  const DisplayOutcome extents = Run({{0x91, 0x9B, {kOut, kText, kSize, 100, font_, 0, 0}},
                                      {0x91, 0x9B, {kOut + 4, kText2, kSize, 100, font_, 0, 0}}});
  ASSERT_EQ(extents.stack, (Words{0, 0}));
  const Words widths = WordsAt(kOut, 2);
  EXPECT_GT(widths[0], 0u);
  EXPECT_GT(widths[1], widths[0]);
  // Refusals are results here, and leave the extent.
  Mark(kOut, 4);
  // The script goes on after a size of 2 or an unknown font; the high bit in the result marks the
  // refusal.
  EXPECT_EQ(Run({{0x91, 0x9B, {kOut, kText, 2, 100, font_, 0, 0}}}).stack, Words{0x80000001});
  EXPECT_EQ(Run({{0x91, 0x9B, {kOut, kText, kSize, 100, 99, 0, 0}}}).stack, Words{0x80000003});
  EXPECT_TRUE(Untouched(kOut, 4));

  // Glyph boxes: as many units as the area holds.
  PutText(kText, "abc");
  // A unit is 12 bytes, three words, so 24 bytes hold two. The text has three characters, and the
  // count written to kOut is the 2 units stored, not the 3 there are. With a null area it is 0 and
  // the row still succeeds.
  const std::uint32_t two_units = Last(24);
  const DisplayOutcome glyphs = Run({{0x92, 0x99, {two_units, kOut, kText, kSize, 100, font_, 0}}});
  ASSERT_EQ(glyphs.stack, Words{0});
  EXPECT_EQ(WordsAt(kOut, 1), Words{2});
  EXPECT_GT(WordsAt(two_units, 6)[1], 0u);  // the ink of "a"
  EXPECT_EQ(Run({{0x92, 0x99, {0, kOut, kText, kSize, 100, font_, 0}}}).stack, Words{0});
  EXPECT_EQ(WordsAt(kOut, 1), Words{0});
}

// Draws a two-line text into a bitmap and compares how many pixels were touched, which tells
// shadowed from plain text without fixing the exact picture.
class StyledTextTest : public TextInstructionsTest {
 protected:
  static constexpr std::int32_t kBitmap = 5;
  void SetUp() override {
    TextInstructionsTest::SetUp();
    PutText(kText, "ab\nc");
  }
  // Makes the bitmap anew with every pixel 0. It must run before each draw that is counted, or the
  // ink of the draw before would be counted as well.
  void Clear() {
    MakeBitmap(kBitmap, 120, 60, [](std::int32_t, std::int32_t) { return 0u; });
  }
  // Pixels with any alpha.
  std::uint32_t Inked() {
    const ImageDescriptor* image = graphics().GetDescriptorPtr(kBitmap);
    std::uint32_t count = 0;
    for (std::uint32_t y = 0; y < image->height; ++y) {
      for (std::uint32_t x = 0; x < image->width; ++x) count += testing::PixelAt(*image, x, y) != 0;
    }
    return count;
  }
  // DRAW_STYLED_TEXT_TO_BITMAP's values: bitmap, x, y, text, show ruby, dictionary, font, size,
  // width, bold, glyph fit, line rules, line gap, colour.
  std::vector<std::int64_t> Plain(std::int64_t bitmap, std::int64_t font, std::int64_t size,
                                  std::int64_t width) const {
    return {bitmap, 4, 4, kText, 0, 0, font, size, width, 0, 0, 0, 0, 0xFFFFFF};
  }
};

TEST_F(StyledTextTest, DrawsAndCountsLinesWithTheShadowAsked) {
  // The shadow is switched on in the shared message settings, which row $9C of group $91 follows.
  // The result of 2 is the number of lines in "ab\nc".
  messages::EnableMessageShadow(1);
  Clear();
  const DisplayOutcome global = Run({{0x91, 0x9C, Plain(kBitmap, font_, kSize, 100)}});
  ASSERT_EQ(global.fatal, "");
  EXPECT_EQ(global.stack, Words{2});
  const std::uint32_t shadowed = Inked();

  std::vector<std::int64_t> flat = Plain(kBitmap, font_, kSize, 100);
  // Row $9D takes the same 14 values and a fifteenth, which at 1 leaves the shadow out although
  // the settings still have it on.
  flat.push_back(1);
  Clear();
  ASSERT_EQ(Run({{0x91, 0x9D, flat}}).stack, Words{2});
  const std::uint32_t bare = Inked();
  EXPECT_GT(bare, 0u);
  EXPECT_GT(shadowed, bare);

  // Its own colours and shadow: refused shadow values leave none.
  const auto shadowed_row = [&](std::int64_t x_percent) {
    return std::vector<std::int64_t>{kBitmap,  4,     4,         kText, 0xFFFFFF, 0,   0,
                                     0xFFFFFF, font_, kSize,     100,   0,        0,   0,
                                     0,        1,     x_percent, 17,    0,        192, 0};
  };
  Clear();
  ASSERT_EQ(Run({{0x92, 0x9C, shadowed_row(17)}}).stack, Words{2});
  EXPECT_EQ(Inked(), shadowed);
  Clear();
  ASSERT_EQ(Run({{0x92, 0x9C, shadowed_row(101)}}).stack, Words{2});
  EXPECT_EQ(Inked(), bare);
}

TEST_F(StyledTextTest, CheckOrderAndTextFailures) {
  Clear();
  // The first two cases have several bad values at once, and the message shows which check comes
  // first: the range of the bitmap number before the font, and the font before the size. The
  // others have one fault each.
  const struct {
    std::vector<std::int64_t> pushed;
    const char* message;
  } cases[] = {
      {Plain(20000, 99, 2, 100), "無効なビットマップ番号 [ 20000 ]"},
      {Plain(kBitmap, 99, 2, 100), "無効なフォント番号 [ 99 ] が指定されました"},
      {Plain(7, font_, kSize, 100), "指定されたビットマップ [ 7 ] は存在しません"},
      {Plain(kBitmap, font_, 2, 100), "指定されたフォントサイズ [ 2 ] は無効です"},
      {Plain(kBitmap, font_, kSize, 5), "指定されたフォント幅 [ 5 ] は無効です"},
  };
  for (const auto& c : cases) {
    const DisplayOutcome outcome = Run({{0x91, 0x9C, c.pushed}});
    EXPECT_TRUE(Contains(outcome.fatal, c.message)) << c.message << ": " << outcome.fatal;
  }
  // Each refusal came before any drawing, so the bitmap is still blank after all five.
  EXPECT_EQ(Inked(), 0u);
}

}  // namespace
}  // namespace kve
