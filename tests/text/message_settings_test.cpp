// The message settings: their defaults, what each setter stores and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "text/messages/message_settings.h"

namespace kve::messages {
namespace {

// Exercises the message settings, one shared record that setters write and GetMessageSettings()
// hands out for direct reading and writing. The fixture resets the record before and after a test,
// so the defaults hold at the start and nothing leaks into later tests. Within a test the calls
// build on one another: a refused call is checked against the values an earlier call left, so
// reordering the lines changes what is proved. Result conventions differ between setters: the
// timing and shadow setters give 1 for success and 0 for refusal, while others give 0 for success
// and a code with the top bit set for refusal.
class MessageSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMessageSettings(); }
  void TearDown() override { ResetMessageSettings(); }
  const MessageSettings& s() { return GetMessageSettings(); }
};

TEST_F(MessageSettingsTest, Defaults) {
  EXPECT_EQ(s().char_wait, 50u);
  EXPECT_EQ(s().scroll_steps, 6);
  EXPECT_EQ(s().scroll_step_time, 30);
  EXPECT_EQ(s().clear_steps, 16);
  EXPECT_EQ(s().clear_step_time, 60);
  EXPECT_EQ(s().wait_mark_interval, 150u);
  EXPECT_EQ(s().link_colour, 0xFFFFFFFFu);
  EXPECT_EQ(s().ruby_font.text_colour, 0xFFFFFFFFu);
  EXPECT_EQ(s().ruby_font.shadow_colour, 0xFFFFFFFFu);
  EXPECT_EQ(s().char_interval, 25u);
  EXPECT_EQ(s().fade_time, 150u);
  EXPECT_EQ(s().ruby_size_rate, 40u);
  TextShadowStyle shadow;
  GetMessageShadow(&shadow);
  EXPECT_EQ(shadow.mode, 0u);
  EXPECT_EQ(shadow.x, 17u);
  EXPECT_EQ(shadow.y, 17u);
  EXPECT_EQ(shadow.colour, 0u);
  EXPECT_EQ(shadow.density, 192u);
  // After a reset three switches are non-zero: 0 and 0x80000007 hold 1, and 0x80000001 holds
  // 0x10000.
  const struct {
    std::uint32_t number;
    std::int32_t value;
  } switches[] = {{0, 1},          {0x80000000, 0}, {0x80000001, 0x10000}, {0x80000002, 0},
                  {0x80000003, 0}, {0x80000004, 0}, {0x80000005, 0},       {0x80000006, 0},
                  {0x80000007, 1}, {0x80000008, 0}, {0x80000009, 0},       {0x8000000A, 0}};
  for (const auto& entry : switches) {
    EXPECT_EQ(GetMessageFunction(entry.number), entry.value) << std::hex << entry.number;
  }
}

// A step count of 0 or -1 is refused as a whole: the step time passed with it is dropped too, so
// after SetMessageScrollSpeed(0, 10) the pair is still 6 and 30.
TEST_F(MessageSettingsTest, TimingSettersRefuseEmptySteps) {
  EXPECT_EQ(SetMessageScrollSpeed(0, 10), 0u);
  EXPECT_EQ(s().scroll_steps, 6);
  EXPECT_EQ(s().scroll_step_time, 30);
  EXPECT_EQ(SetMessageScrollSpeed(3, 10), 1u);
  EXPECT_EQ(s().scroll_steps, 3);
  EXPECT_EQ(s().scroll_step_time, 10);
  EXPECT_EQ(SetMessageClearFade(-1, 5), 0u);
  EXPECT_EQ(s().clear_steps, 16);
  EXPECT_EQ(SetMessageClearFade(2, 5), 1u);
  EXPECT_EQ(s().clear_step_time, 5);
  SetMessageAutoMode(1, 900);
  SetMessageMinimumTime(1, 300);
  SetMessageCharWait(7);
  EXPECT_EQ(s().auto_time, 900u);
  EXPECT_EQ(s().minimum_time, 300u);
  EXPECT_EQ(s().char_wait, 7u);
}

TEST_F(MessageSettingsTest, WaitMarkPlacement) {
  EXPECT_EQ(SetMessageWaitMarkPos(1, 40, 50), 0u);
  EXPECT_EQ(s().wait_mark_mode, 1u);
  EXPECT_EQ(s().wait_mark_x, 40);
  // Mode 4 is the highest accepted. Its place of 1, 2 also serves as the mark for the refused call
  // that follows.
  EXPECT_EQ(SetMessageWaitMarkPos(4, 1, 2), 0u);
  EXPECT_EQ(s().wait_mark_mode, 4u);
  // A mode beyond 4 is refused, falls back to mode 0 and keeps the place.
  EXPECT_EQ(SetMessageWaitMarkPos(5, 9, 9), 0x80000008u);
  EXPECT_EQ(s().wait_mark_mode, 0u);
  EXPECT_EQ(s().wait_mark_x, 1);
  EXPECT_EQ(s().wait_mark_y, 2);
}

TEST_F(MessageSettingsTest, Shadows) {
  SetMessageShadowOffset(20, 20, 128);
  // The offset setter takes no colour, so one is planted here by hand. It survives the two refused
  // calls, which shows that they return before the step that turns the shadow black.
  GetMessageSettings().shadow.colour = 0x123456;
  // A density of 300 and an offset of 101 are refused, while the later call shows that 256 is
  // still a valid density.
  EXPECT_EQ(SetMessageShadowOffset(20, 20, 300), 0u);
  EXPECT_EQ(SetMessageShadowOffset(101, 20, 100), 0u);
  EXPECT_EQ(s().shadow.colour, 0x123456u);
  EXPECT_EQ(SetMessageShadowOffset(30, 40, 256), 1u);
  EXPECT_EQ(s().shadow.colour, 0u);  // a good offset turns the shadow black
  EXPECT_EQ(s().shadow.x, 30u);
  EXPECT_EQ(s().shadow.density, 256u);
  EnableMessageShadow(2);
  EXPECT_EQ(s().shadow.mode, 2u);

  // The fields run mode, x, y, colour, density. Distinct values make it visible when a refused
  // call has written to the caller's style.
  TextShadowStyle style{1, 2, 3, 4, 5};
  EXPECT_EQ(SetTextShadowStyle(&style, 3, 10, 10, 0, 10), 0u);
  EXPECT_EQ(style.mode, 1u);
  EXPECT_EQ(SetTextShadowStyle(&style, 2, 10, 10, 0, 257), 0u);
  EXPECT_EQ(style.x, 2u);
  EXPECT_EQ(SetTextShadowStyle(&style, 2, 10, 20, 0xFF, 100), 1u);
  EXPECT_EQ(style.y, 20u);
  EXPECT_EQ(style.colour, 0xFFu);
  // Mode 0 succeeds without storing the other arguments: the 99s are dropped and the whole style
  // becomes zero, which the sum checks in one go.
  EXPECT_EQ(SetTextShadowStyle(&style, 0, 99, 99, 99, 99), 1u);
  EXPECT_EQ(style.mode + style.x + style.y + style.colour + style.density, 0u);
}

TEST_F(MessageSettingsTest, InputModes) {
  // Until an input mode is set the priority is 2, whatever value the caller passes.
  EXPECT_EQ(GetMessageInputPriority(77), 2u);
  EXPECT_EQ(SetMessageInputMode(1, 0x10000), 0x80000005u);
  EXPECT_EQ(SetMessageInputMode(1, 3), 0u);
  // Mode 1 puts its value above sixteen set bits and ignores the caller's 77: 3 becomes 0x3FFFF.
  // That is why 0x10000, which needs a seventeenth bit, was refused above.
  EXPECT_EQ(GetMessageInputPriority(77), 0x3FFFFu);
  EXPECT_EQ(SetMessageInputMode(2, 0), 0u);
  EXPECT_EQ(GetMessageInputPriority(77), 77u);
  EXPECT_EQ(SetMessageInputMode(3, 0), 0x80000004u);
  // The refused mode 3 leaves mode 2 in force, so the caller's own value still comes back.
  EXPECT_EQ(GetMessageInputPriority(77), 77u);
}

TEST_F(MessageSettingsTest, LinkAndRubyFonts) {
  // Sizes 3 and 201 are refused, while 0 and 4 are accepted further down. Size, width rate and
  // name length each have their own code.
  EXPECT_EQ(SetLinkFont("face", 3, 0, 0, 0), 0x80000005u);
  EXPECT_EQ(SetLinkFont("face", 201, 0, 0, 0), 0x80000005u);
  EXPECT_EQ(SetLinkFont("face", 0, 24, 0, 0), 0x80000006u);
  EXPECT_EQ(SetLinkFont(std::string(96, 'f').c_str(), 0, 0, 0, 0), 0x80000004u);
  EXPECT_EQ(s().link_font.face, "");
  // 95 characters is the longest link face name accepted. The ruby face below has a separate limit
  // of 255.
  EXPECT_EQ(SetLinkFont(std::string(95, 'f').c_str(), 4, 200, 1, 1), 0u);
  EXPECT_EQ(s().link_font.face.size(), 95u);
  EXPECT_EQ(s().link_font.width_rate, 200);
  // A null face is valid and clears the stored name.
  EXPECT_EQ(SetLinkFont(nullptr, 0, 0, 0, 0), 0u);
  EXPECT_EQ(s().link_font.face, "");

  EXPECT_EQ(SetRubyFont(std::string(256, 'r').c_str(), 0, 0, 0, 0, 0, 0), 0x80000003u);
  EXPECT_EQ(SetRubyFont(std::string(255, 'r').c_str(), 12, 80, -2, 3, 0xFF, 0xFFFFFFFF), 0u);
  EXPECT_EQ(s().ruby_font.face.size(), 255u);
  EXPECT_EQ(s().ruby_font.x_offset, -2);
  EXPECT_EQ(SetRubyFont(nullptr, 0, 0, 0, 0, 0, 0), 0u);
  EXPECT_EQ(s().ruby_font.face, "");
}

TEST_F(MessageSettingsTest, TypesettingAndRubySize) {
  // With no ruby font size set, the size is a percentage of the text size: 40% of 20 is 8, and 40%
  // of 5 is 2, which is raised to 4.
  EXPECT_EQ(GetRubySize(20), 8);
  EXPECT_EQ(GetRubySize(5), 4);  // never below 4
  EXPECT_EQ(SetMessageTypesetting(30, 0, 2, 101, 5, 1), 0x80000001u);
  EXPECT_EQ(SetMessageTypesetting(30, 0, 2, 24, 5, 1), 0x80000001u);
  EXPECT_EQ(SetMessageTypesetting(30, 0, 2, 50, -1, 1), 0x80000002u);
  // The three refused calls passed 30 as the interval, so the old 25 shows that nothing is stored
  // before the checks are done.
  EXPECT_EQ(s().char_interval, 25u);
  EXPECT_EQ(SetMessageTypesetting(30, 0, 2, 50, 5, 1), 0u);
  EXPECT_EQ(s().fade_time, 1u);  // a fade time of 0 is stored as 1
  EXPECT_EQ(s().char_interval, 30u);
  EXPECT_EQ(GetRubyMargin(), 5);
  EXPECT_EQ(GetRubySize(20), 10);
  // A non-zero ruby font size takes the place of the percentage but keeps the lower limit: 3 gives
  // 4, and 14 is used as it is.
  SetRubyFont(nullptr, 3, 0, 0, 0, 0, 0);
  EXPECT_EQ(GetRubySize(20), 4);
  SetRubyFont(nullptr, 14, 0, 0, 0, 0, 0);
  EXPECT_EQ(GetRubySize(20), 14);
}

TEST_F(MessageSettingsTest, FunctionSwitches) {
  const struct {
    std::uint32_t number;
    std::int32_t value;
    std::uint32_t result;
    // What the getter must return after the call, which differs from value where the setter
    // refuses or ignores it.
    std::int32_t stored;
  } cases[] = {
      {0, 0, 0, 0},
      {0x80000001, -1, 0x80000008, 0x10000},
      {0x80000001, 0x8000, 0, 0x8000},
      {0x80000005, 2, 0, 0},  // only 0 or 1; another value is ignored
      {0x80000005, 1, 0, 1},
      {0x80000007, 3, 0, 3},
      {0x8000000A, 1, 0, 1},
  };
  // The order of the entries matters for 0x80000005: the ignored 2 must leave the default 0 before
  // 1 is stored.
  for (const auto& c : cases) {
    EXPECT_EQ(SetMessageFunction(c.number, c.value), c.result) << std::hex << c.number;
    EXPECT_EQ(GetMessageFunction(c.number), c.stored) << std::hex << c.number;
  }
  // Unknown numbers, here one past the last switch and a plain 1, are refused by the setter, while
  // the getter answers 0 for them.
  EXPECT_EQ(SetMessageFunction(0x8000000B, 1), 0x80000007u);
  EXPECT_EQ(SetMessageFunction(1, 1), 0x80000007u);
  EXPECT_EQ(GetMessageFunction(0x8000000B), 0);
}

TEST_F(MessageSettingsTest, MessageParams) {
  GetMessageSettings().last_text_x = 12;
  GetMessageSettings().last_text_y = -3;
  GetMessageSettings().last_layout_colour = 0xFF00FF;
  std::array<std::uint32_t, 2> out{};
  // Parameter 256 fills both words with the last text position, and 257 puts the layout colour in
  // the first. A negative coordinate travels as an unsigned word, so the reader has to cast it
  // back.
  EXPECT_EQ(GetMessageParam(&out, 256), 0u);
  EXPECT_EQ(out[0], 12u);
  EXPECT_EQ(static_cast<std::int32_t>(out[1]), -3);
  EXPECT_EQ(GetMessageParam(&out, 257), 0u);
  EXPECT_EQ(out[0], 0xFF00FFu);
  EXPECT_EQ(GetMessageParam(&out, 258), 0x80000007u);
}

}  // namespace
}  // namespace kve::messages
