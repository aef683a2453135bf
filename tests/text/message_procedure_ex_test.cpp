// The laid-out message procedures against a real window in a real scene, with the engine clock
// and the input scripted: the layout at SetText, the reveal clock and text speed, stepped,
// elapsed-time and keep-layer reveal, the script events, the saved text layer, the vertical
// procedure, and the builder that the message instructions use.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "tests/text/message_procedure_test_support.h"
#include "text/messages/message_settings.h"
#include "text/procedures/message_procedure_builder.h"
#include "text/procedures/message_procedure_ex.h"
#include "text/procedures/message_procedure_vertical.h"

namespace kve {
namespace {

// Drives laid-out messages one Step at a time on a scripted clock and looks at their records, the
// window's text layer and the values pushed to the thread. Message builds a procedure whose
// SetText lays the text out at once, so global switches, the cursor and the writing direction are
// set before it is called. Tests then call Step themselves between Advance calls, or leave that to
// RunUntil with a frame time and a limit. Step gives 0 while the message runs and 1 when it has
// ended.
constexpr std::uint32_t kClick = 0x80;

class LaidOutMessageTest : public testing::MessageProcedureTest {
 protected:
  // The template argument selects the vertical procedure where a test needs it; the setup is the
  // same for both, as are the colours.
  template <typename Procedure = CProcDspMsgEx>
  std::unique_ptr<Procedure> Message(const char* text, bool wait_at_end = false,
                                     bool no_shadow = true) {
    auto procedure = std::make_unique<Procedure>(thread_.get(), &Window());
    procedure->SetTextColors(0xFFFFFF, 0xFFFF00);
    EXPECT_EQ(procedure->SetText(text, false, true, no_shadow), 1u);
    procedure->SetWaitAtEnd(wait_at_end);
    procedure->SetAcceptClick(true);
    return procedure;
  }
  // The n-th character record (events and readings skipped).
  static const layout::GlyphRecord& Character(const CProcDspMsgEx& message, std::size_t n) {
    // Since n is lowered after the comparison, 9 passes over nine records that are not events and
    // returns the tenth.
    for (const layout::GlyphRecord& record : message.GetRecords()) {
      if (record.type == layout::kRecordEvent) continue;
      if (n-- == 0) return record;
    }
    // Static, so that the returned reference stays valid when the message has fewer records than
    // asked for.
    static const layout::GlyphRecord none;
    return none;
  }
  // Takes events until none is left, so a call whose result is dropped serves to clear the queue.
  std::vector<ScriptEvent> Events() {
    std::vector<ScriptEvent> events;
    ScriptEvent event;
    while (TakeScriptEvent(event)) events.push_back(event);
    return events;
  }
};

TEST_F(LaidOutMessageTest, SetTextLaysOutWithoutDrawingAndMovesTheCursor) {
  auto message = Message("abc<fs 30>d");
  // The size tag makes no record of its own; only a, b, c and d do.
  EXPECT_EQ(message->GetRecords().size(), 4u);
  EXPECT_EQ(InkedTextPixels(), 0u);
  EXPECT_GT(Window().GetCursor().x, 3 * kSize / 2);
  EXPECT_EQ(Window().GetCharSize(), 30u);  // the largest size of the line
  auto empty = Message("");
  EXPECT_TRUE(empty->GetRecords().empty());
  EXPECT_EQ(empty->Step(), 1);  // nothing to reveal: the end step at once
}

TEST_F(LaidOutMessageTest, TheTenthCharacterFadesInByTheIntervalAndTheFadeTime) {
  // The tenth character waits nine intervals of 25 ms and fades for 150 ms: 225 and 375. The speed
  // is fixed point with 0x10000 as one, so 0x20000 halves both to 112.5 and 187.5, rounded up
  // here.
  for (const auto& [speed, done_at] : {std::pair{0x10000, 375u}, std::pair{0x20000, 188u}}) {
    ASSERT_EQ(messages::SetMessageFunction(messages::kSwitchTextSpeed, speed), 0u);
    auto message = Message("abcdefghijk");
    const std::uint32_t start = Now();
    std::uint32_t started = 0;
    std::uint32_t done = 0;
    RunUntil(*message, 1, 1000, [&] {
      const layout::GlyphRecord& tenth = Character(*message, 9);
      // A start_time of 0 marks a character whose fade has begun; testing started as well keeps
      // the first moment seen.
      if (started == 0 && tenth.start_time == 0) started = Now() - start;
      if (tenth.done != 0) done = Now() - start;
      return done != 0;
    });
    EXPECT_NEAR(started, speed == 0x10000 ? 225 : 113, 2) << speed;
    EXPECT_NEAR(done, done_at, 2) << speed;
    EXPECT_GT(InkedTextPixels(), 0u);
    // The second speed has to begin from an empty layer and the same cursor.
    Window().ClearTextLayer();
    Window().HomeCursor();
  }
}

TEST_F(LaidOutMessageTest, AClickDrawsEverythingNextStepAndTheThreadGetsOne) {
  auto message = Message("abcdefghij", true);
  ASSERT_EQ(message->Step(), 0);
  Advance(10);
  input_ = [] { return kClick; };
  ASSERT_EQ(message->Step(), 0);
  // The first click completes every character but leaves the message waiting, so Step still gives
  // 0.
  for (const layout::GlyphRecord& record : message->GetRecords()) EXPECT_EQ(record.done, 1u);
  // The input is released for one step so that the next click counts as a new one.
  input_ = nullptr;
  Advance(10);
  ASSERT_EQ(message->Step(), 0);  // the click does not end the wait
  input_ = [] { return kClick; };
  EXPECT_EQ(message->Step(), 1);
  // A click pushes 1; a message that ends because its window is gone pushes 0, as a later test
  // shows.
  EXPECT_EQ(Pushed(), std::vector<std::uint32_t>{1});
}

TEST_F(LaidOutMessageTest, ACharacterIntervalOfZeroDrawsTheWholeMessageInTheFirstStep) {
  // Set before the message is made, because SetText lays the text out immediately. The fade time
  // stays at 150, yet nothing fades when the interval is zero.
  ASSERT_EQ(messages::SetMessageTypesetting(0, 150, 0, 40, 0, 0), 0u);
  auto message = Message("abcdef", true);
  ASSERT_EQ(message->Step(), 0);
  for (const layout::GlyphRecord& record : message->GetRecords()) EXPECT_EQ(record.done, 1u);
}

TEST_F(LaidOutMessageTest, EventsArePostedWhenTheRevealReachesThemInBothModes) {
  for (const bool elapsed : {false, true}) {
    ASSERT_EQ(messages::SetMessageFunction(messages::kSwitchElapsedReveal, elapsed ? 1 : 0), 0u);
    // Clears what earlier messages may have posted, so that the count of two below belongs to this
    // message alone.
    Events();
    auto message = Message("a<ev 3>b");
    const std::uint32_t start = Now();
    std::uint32_t posted_at = 0;
    std::vector<ScriptEvent> events;
    RunUntil(*message, 1, 1000, [&] {
      for (const ScriptEvent& event : Events()) {
        events.push_back(event);
        if (event.code == 0x30000001) posted_at = Now() - start;
      }
      // Never asks to stop: the callback only collects events after each step while the message
      // runs to its end.
      return false;
    });
    // ASSERT because the lines below index both events.
    ASSERT_EQ(events.size(), 2u) << elapsed;
    EXPECT_EQ(events[0].code, 0x30000002u);
    EXPECT_EQ(events[1].code, 0x30000001u);
    EXPECT_EQ(events[1].a, 0u);
    EXPECT_EQ(events[1].b, 3u);
    EXPECT_NEAR(posted_at, 25, 2) << elapsed;  // the second character's start
  }
}

TEST_F(LaidOutMessageTest, ElapsedTimeRevealJumpsTheFadesAfterALongFrame) {
  ASSERT_EQ(messages::SetMessageFunction(messages::kSwitchElapsedReveal, 1), 0u);
  auto message = Message("abcdefgh");
  // The first step starts the reveal; without it the 200 ms would pass before the clock had begun.
  // Character i is done once 25 * i + 150 has passed, so the third just makes it and the fourth
  // would need 225.
  ASSERT_EQ(message->Step(), 0);
  Advance(200);
  ASSERT_EQ(message->Step(), 0);
  // Started 0, 25, 50 ms: done after 150 ms; 75 ms and later still fade or wait.
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(Character(*message, i).done, i < 3 ? 1u : 0u) << i;
}

TEST_F(LaidOutMessageTest, KeepLayerRevealDrawsOverWhatTheWindowHeld) {
  const TextShadowStyle none;
  ASSERT_EQ(Window().PrintText("XX", false, false, 0xFF0000, 0xFF0000, none), 1u);
  // Two half-width characters fill one kSize cell, and the edges are inclusive, hence the minus
  // one.
  const PixelRect printed{0, 0, kSize - 1, kSize - 1};
  const std::uint32_t before = InkedTextPixels(printed);
  ASSERT_GT(before, 0u);
  ASSERT_EQ(messages::SetMessageFunction(messages::kSwitchKeepLayer, 1), 0u);
  // The message goes on the second line, so its own ink cannot alter the count taken for the
  // first.
  Window().SetCursor(0, kSize);
  auto message = Message("abcd");
  RunUntil(*message, 16, 2000);
  EXPECT_TRUE(finished_);
  EXPECT_EQ(InkedTextPixels(printed), before);
  EXPECT_GT(InkedTextPixels({0, kSize, 199, 2 * kSize - 1}), 0u);
}

TEST_F(LaidOutMessageTest, TheDestructorKeepsTheTextLayerUnlessTheWindowIsGone) {
  auto message = Message("ab");
  RunUntil(*message, 16, 1000);
  message.reset();
  // Discards the first message's value so that the check below sees the orphan's alone.
  Pushed();
  EXPECT_EQ(Window().RestoreTextLayer(), 0u);
  auto orphan = Message("ab");
  ASSERT_EQ(manager_->DeleteWindow(handle_), 1u);
  EXPECT_EQ(orphan->Step(), 1);
  EXPECT_EQ(Pushed(), std::vector<std::uint32_t>{0});
  // Destroys the procedure after its window, which covers the destructor's path with no window
  // left.
  orphan.reset();
}

// From a cleared layer, a message revealed to its end leaves the pixels that printing the same
// text leaves, in both writing directions (for records that do not overlap: in columns the stops
// move into their neighbour's cell).
TEST_F(LaidOutMessageTest, ARevealedMessageLeavesThePixelsOfPrintingTheText) {
  const char* text = "あいうえおかきくけこさしすせそたちつてと";
  for (const std::uint32_t style : {0u, 1u}) {
    ASSERT_EQ(Window().SetDrawingStyle(style), 1u);
    Window().ClearTextLayer();
    const TextShadowStyle none;
    ASSERT_EQ(Window().PrintText(text, false, true, 0xFFFFFF, 0xFFFFFF, none), 1u);
    // Copied before the layer is cleared, as the message is drawn on the same layer afterwards.
    const std::vector<std::uint32_t> printed = TextLayerPixels();
    Window().ClearTextLayer();
    Window().HomeCursor();
    std::unique_ptr<CProcDspMsgEx> message =
        style == 0 ? Message(text) : Message<CProcDspMsgExVE>(text);
    // Twenty characters need 19 * 25 + 150 = 625 ms at the default timing, well inside the limit.
    RunUntil(*message, 16, 5000);
    EXPECT_TRUE(finished_);
    EXPECT_EQ(TextLayerPixels(), printed) << style;
  }
}

TEST_F(LaidOutMessageTest, TheRubyOffsetFollowsTheReadingsAndTheWritingDirection) {
  MakeWaitMark(8, 6);
  std::int32_t x = 0;
  std::int32_t y = 0;
  auto plain = Message("a");
  plain->GetRubyOffset(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // The second argument turns readings on, which adds their size to the offset: downwards for
  // lines, leftwards for columns.
  plain->SetText("a", true, true, true);
  plain->GetRubyOffset(&x, &y);
  EXPECT_EQ(y, messages::GetRubySize(kSize));
  ASSERT_EQ(Window().SetDrawingStyle(1), 1u);
  auto columns = Message<CProcDspMsgExVE>("a");
  columns->GetRubyOffset(&x, &y);
  // In columns the width of the wait mark counts even without readings; in lines it left the
  // offset at zero.
  EXPECT_EQ(x, -8);
  columns->SetText("a", true, true, true);
  columns->GetRubyOffset(&x, &y);
  EXPECT_EQ(x, -(8 + messages::GetRubySize(kSize)));
  EXPECT_EQ(y, 0);
}

TEST_F(LaidOutMessageTest, TheBuilderChoosesTheProcedureByKindAndWindow) {
  MessageRequest request;
  request.window = handle_;
  request.text = "ab";
  request.kind = kMessageStyled;
  request.shadow = messages::TextShadowStyle{2, 10, 10, 0, 256};
  ASSERT_EQ(CreateMessageProcedure(*thread_, request), kMessageCreated);
  EXPECT_NE(dynamic_cast<CProcDspMsgEx*>(thread_->GetProcedure()), nullptr);
  // The vertical class derives from the horizontal one, so the cast above would succeed for both;
  // this one tells them apart.
  EXPECT_EQ(dynamic_cast<CProcDspMsgExVE*>(thread_->GetProcedure()), nullptr);
  ASSERT_EQ(Window().SetDrawingStyle(1), 1u);
  ASSERT_EQ(CreateMessageProcedure(*thread_, request), kMessageCreated);
  EXPECT_NE(dynamic_cast<CProcDspMsgExVE*>(thread_->GetProcedure()), nullptr);
  request.kind = kMessageLaidOut;
  ASSERT_EQ(CreateMessageProcedure(*thread_, request), kMessageCreated);
  // The window still writes in columns: for this kind the drawing style does not select the
  // vertical procedure.
  EXPECT_EQ(dynamic_cast<CProcDspMsgExVE*>(thread_->GetProcedure()), nullptr);
  request.kind = kMessagePlain;
  ASSERT_EQ(CreateMessageProcedure(*thread_, request), kMessageCreated);
  EXPECT_EQ(dynamic_cast<CProcDspMsgEx*>(thread_->GetProcedure()), nullptr);
  // Remembered to show that the two failing requests below leave the thread's current procedure in
  // place.
  CProcedure* kept = thread_->GetProcedure();

  std::uint32_t fontless = 0;
  ASSERT_EQ(manager_->CreateWindow(&fontless, 64, 32), 0u);
  request.window = fontless;
  EXPECT_EQ(CreateMessageProcedure(*thread_, request), kMessageNoFont);
  request.window = 0x7F000000;
  EXPECT_EQ(CreateMessageProcedure(*thread_, request), kMessageNoWindow);
  EXPECT_EQ(thread_->GetProcedure(), kept);
}

}  // namespace
}  // namespace kve
