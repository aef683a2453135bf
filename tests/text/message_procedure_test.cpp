// The plain message procedure against a real window in a real scene, with the engine clock and
// the input scripted: the two glyph phases at the character wait, input that shows the rest and
// ends the wait, hanging, page scroll-out and page clear, the end wait with its minimum time,
// auto mode and wait mark, both encodings, and a window deleted while its message runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/glyphs/glyph_drawing.h"
#include "tests/text/message_procedure_test_support.h"
#include "text/procedures/message_procedure.h"

namespace kve {
namespace {

constexpr std::uint32_t kClick = 0x80;
constexpr std::uint32_t kSkip = 0x80000000;

class PlainMessageTest : public testing::MessageProcedureTest {
 protected:
  std::unique_ptr<CProcDspMsg> Message(const char* text, bool wait_at_end = true) {
    auto procedure = std::make_unique<CProcDspMsg>(thread_.get(), &Window());
    procedure->SetTextColor(0xFFFFFF);
    procedure->SetText(text);
    procedure->SetWaitAtEnd(wait_at_end);
    procedure->SetAcceptClick(true);
    return procedure;
  }
};

TEST_F(PlainMessageTest, EachCharacterShowsPartlyForOneWaitThenSolid) {
  auto message = Message("abcd", false);
  EXPECT_EQ(polled_level_, 2u);  // the default input priority
  ASSERT_EQ(message->Step(), 0);
  EXPECT_TRUE(PartShown());  // phase one: the glyph as a part at level 170
  EXPECT_EQ(InkedTextPixels(), 0u);
  Advance(50);
  ASSERT_EQ(message->Step(), 0);
  EXPECT_FALSE(PartShown());
  const std::uint32_t one = InkedTextPixels();
  EXPECT_GT(one, 0u);
  EXPECT_EQ(Window().GetCursor().x, kSize / 2);
  // n characters take 2n waits; the procedure finishes after the last one's wait.
  const std::uint32_t took = RunUntil(*message, 10, 2000);
  EXPECT_TRUE(finished_);
  EXPECT_EQ(took + 50, 2u * 4 * 50);
  EXPECT_EQ(Pushed(), std::vector<std::uint32_t>{0});
  EXPECT_EQ(Window().GetCursor().x, 4 * kSize / 2);
}

TEST_F(PlainMessageTest, LostFrameTimeIsCaughtUp) {
  auto message = Message("abcd", false);
  ASSERT_EQ(message->Step(), 0);
  Advance(125);  // two and a half waits late: two more phases run in this frame
  ASSERT_EQ(message->Step(), 0);
  EXPECT_EQ(Window().GetCursor().x, kSize / 2);
  EXPECT_TRUE(PartShown());  // the second character's first phase
}

TEST_F(PlainMessageTest, AClickShowsTheRestAndTheSameClickDoesNotEndTheWait) {
  auto message = Message("abcdef");
  std::uint32_t frame = 0;
  input_ = [&frame] { return frame == 2 ? kClick : 0u; };
  for (; frame < 3; ++frame) {
    ASSERT_EQ(message->Step(), 0);
    Advance(10);
  }
  EXPECT_EQ(Window().GetCursor().x, 6 * kSize / 2);  // every character written at once
  for (; frame < 20; ++frame) {
    ASSERT_EQ(message->Step(), 0) << frame;
    Advance(10);
  }
  input_ = [] { return kClick; };
  EXPECT_EQ(message->Step(), 1);
  EXPECT_EQ(Pushed(), std::vector<std::uint32_t>{1});
}

TEST_F(PlainMessageTest, InputRulesOfSkipAndClick) {
  struct Case {
    const char* name;
    bool accept_skip;
    bool accept_click;
    std::uint32_t input;
    bool ends_at_once;
  } cases[] = {
      {"held skip accepted", true, true, kSkip, true},
      {"skip not accepted", false, true, kSkip, false},
      {"click not accepted", true, false, kClick, false},
      {"skip accepted, clicks off", true, false, kSkip, true},
  };
  for (const Case& c : cases) {
    auto message = Message("abc");
    message->SetAcceptSkip(c.accept_skip);
    message->SetAcceptClick(c.accept_click);
    input_ = [&c] { return c.input; };
    EXPECT_EQ(message->Step() == 1, c.ends_at_once) << c.name;
    if (!c.ends_at_once) {
      EXPECT_LT(Window().GetCursor().x, 3 * kSize / 2) << c.name;
    }
    Pushed();
    message.reset();
    Window().HomeCursor();
  }
}

TEST_F(PlainMessageTest, OnlyTheFirstLineStartForbiddenCharacterHangs) {
  Window().SetHangingPunctuation(1);
  ASSERT_EQ(Window().SetTextRect(0, 0, 99, 99), 1u);  // five full-width characters a line
  auto message = Message("あいうえお。。", false);
  message->SetShowRest(true);
  ASSERT_EQ(message->Step(), 1);
  // The first stop hangs past the line end; the second starts the next line.
  EXPECT_EQ(Window().GetCursor().x, kSize);
  EXPECT_EQ(Window().GetCursor().y, Window().GetLinePitch());
  EXPECT_GT(InkedTextPixels({100, 0, 119, kSize - 1}), 0u);
}

TEST_F(PlainMessageTest, GlyphFitWritesTheInkWithItsMarginOnBothSides) {
  Window().SetGlyphFit(1);
  GlyphRecord glyph;
  FontInfo(Window().GetFontId()).font->GetGlyph(&glyph, 'a');
  const std::int32_t t = ProportionalSideMargin(glyph, kSize);
  ASSERT_GT(glyph.left, 0);
  auto message = Message("a", false);
  message->SetShowRest(true);
  ASSERT_EQ(message->Step(), 1);
  EXPECT_EQ(Window().GetCursor().x, glyph.right + 1 + 2 * t - glyph.left);
  // The ink starts t pixels right of where the character began.
  EXPECT_EQ(InkedTextPixels({0, 0, t - 1, kSize}), 0u);
  EXPECT_GT(InkedTextPixels({t, 0, t, kSize}), 0u);
}

TEST_F(PlainMessageTest, PageScrollOutEmptiesTheFourLinePageLineByLine) {
  const std::int32_t pitch = Window().GetLinePitch();
  ASSERT_EQ(Window().SetTextRect(0, 0, 199, 4 * pitch - 1), 1u);
  messages::SetMessageScrollSpeed(2, 10);
  auto message = Message(
      "a\nb\nc\nd\x01"
      "e",
      false);
  const std::uint32_t took = RunUntil(*message, 5, 5000);
  EXPECT_TRUE(finished_);
  // Four lines written (8 waits), three scrolled out a line each (2 steps of 10 ms), then "e".
  EXPECT_GE(took, 7u * 50 + 3 * 2 * 10);
  EXPECT_EQ(Window().GetCursor().x, kSize / 2);
  EXPECT_EQ(Window().GetCursor().y, 0);
  EXPECT_GT(InkedTextPixels({0, 0, 199, pitch - 1}), 0u);
  EXPECT_EQ(InkedTextPixels({0, pitch, 199, 4 * pitch - 1}), 0u);
}

TEST_F(PlainMessageTest, PageClearFadesTheTextLayerStepByStep) {
  messages::SetMessageClearFade(4, 10);
  auto message = Message("a\x0c", false);
  message->SetShowRest(false);
  std::vector<std::uint32_t> levels;
  RunUntil(*message, 1, 2000, [&] {
    if (levels.empty() || levels.back() != Window().GetTextLayerLevel())
      levels.push_back(Window().GetTextLayerLevel());
    return false;
  });
  EXPECT_TRUE(finished_);
  EXPECT_EQ(levels, (std::vector<std::uint32_t>{0, 64, 128, 192, 0}));
  EXPECT_EQ(InkedTextPixels(), 0u);
  EXPECT_EQ(Window().GetCursor().x, 0);
}

TEST_F(PlainMessageTest, TheWaitMarkAppearsNoEarlierThanTheMinimumTime) {
  MakeWaitMark(8, 8);
  messages::SetMessageMinimumTime(1, 2000);
  auto message = Message("ab");
  std::uint32_t shown_at = 0;
  const std::uint32_t start = Now();
  // The glyph preview uses the same part: wait for the mark after the text is written.
  RunUntil(*message, 10, 3000, [&] {
    if (Window().GetCursor().x == kSize && PartShown()) {
      shown_at = Now() - start;
      return true;
    }
    return false;
  });
  EXPECT_GE(shown_at, 2000u);
  EXPECT_LE(shown_at, 2020u);
  // The mark stands at the cursor, lowered to the character size, in text-layer coordinates.
  PixelRect part;
  ASSERT_EQ(Window().GetPartScreenRect(&part, 0), 1u);
  EXPECT_EQ(part.right - part.left + 1, 8);
}

TEST_F(PlainMessageTest, AutoModeEndsTheMessageAboutASecondAfterTheEndWaitBegins) {
  MakeWaitMark(8, 8);
  messages::SetMessageAutoMode(1, 1000);
  auto message = Message("ab");
  const std::uint32_t took = RunUntil(*message, 10, 5000);
  EXPECT_TRUE(finished_);
  // Four waits of text, then the mark's second.
  EXPECT_GE(took, 150u + 1000);
  EXPECT_LE(took, 200u + 1000 + 20);
  EXPECT_EQ(Pushed(), std::vector<std::uint32_t>{0});
}

TEST_F(PlainMessageTest, AWaitMarkWiderThanTheLineIsShownAtTheLineStart) {
  MakeWaitMark(60, 8);
  ASSERT_EQ(Window().SetTextRect(0, 0, 39, Window().GetLinePitch() - 1), 1u);  // one line
  auto message = Message("ab");
  RunUntil(*message, 10, 600);
  EXPECT_FALSE(finished_);
  EXPECT_TRUE(PartShown());
  EXPECT_EQ(Window().GetCursor().x, 0);  // the line scrolled away for the mark
  input_ = [] { return kClick; };
  EXPECT_EQ(message->Step(), 1);
}

TEST_F(PlainMessageTest, Utf8TextDrawsTheSameGlyphsAsItsShiftJisTwin) {
  auto sjis = Message(
      "\x82\xa0\x82\xa2"
      "A",
      false);
  sjis->SetShowRest(true);
  ASSERT_EQ(sjis->Step(), 1);
  const std::vector<std::uint32_t> expected = TextLayerPixels();
  const ScreenPoint end = Window().GetCursor();
  sjis.reset();
  Window().ClearTextLayer();
  Window().HomeCursor();
  auto utf8 = Message(
      "\xe3\x81\x82\xe3\x81\x84"
      "A",
      false);
  utf8->SetShowRest(true);
  ASSERT_EQ(utf8->Step(), 1);
  EXPECT_EQ(TextLayerPixels(), expected);
  EXPECT_EQ(Window().GetCursor().x, end.x);
  EXPECT_EQ(end.x, 2 * kSize + kSize / 2);
}

TEST_F(PlainMessageTest, AWindowDeletedMidMessageEndsTheProcedure) {
  auto message = Message("abcdef");
  ASSERT_EQ(message->Step(), 0);
  Advance(50);
  ASSERT_EQ(message->Step(), 0);
  ASSERT_EQ(manager_->DeleteWindow(handle_), 1u);
  // A new window in the freed slot is not the message's window.
  EXPECT_EQ(NewWindow(200, 100), handle_);
  Advance(50);
  EXPECT_EQ(message->Step(), 1);
  EXPECT_EQ(Pushed(), std::vector<std::uint32_t>{0});
  EXPECT_EQ(InkedTextPixels(), 0u);
}

TEST_F(PlainMessageTest, MessagesAndInputPriority) {
  messages::SetMessageInputMode(1, 7);
  auto message = Message("abc");
  EXPECT_EQ(message->GetInputPriority(), 7u << 16 | 0xFFFF);
  message->PostMessage(256, 0, 0);  // end request: the text is still written in time
  ASSERT_EQ(message->Step(), 0);
  message->PostMessage(1, 0, 0);  // end request and no wait
  EXPECT_EQ(message->Step(), 1);
  EXPECT_EQ(Window().GetCursor().x, 3 * kSize / 2);
  EXPECT_EQ(Pushed(), std::vector<std::uint32_t>{0});
}

}  // namespace
}  // namespace kve
