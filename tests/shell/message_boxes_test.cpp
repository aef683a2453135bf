/*
 * Checks how the engine's flag word becomes a platform message box request, and what a box answers
 * when nobody can see it. In the first test a responder captures the request in place of a user;
 * the second switches scripting off, so that the box answers by itself.
 */
#include "shell/message_boxes.h"

#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"
#include "platform/dialogs/message_box.h"
#include "shell/main_window.h"
#include "tests/shell/shell_test_support.h"

namespace kve {
namespace {

using MessageBoxesTest = testing::ShellTest;

// Reading the hex digits from the right, the first picks the buttons, the second the icon and the
// third the default button; 0x1000 removes the owner. So 0x0132 gives buttons 3, 4, 5, a warning
// and default 4. In every row, escape answers with the last button.
TEST_F(MessageBoxesTest, FlagsChooseButtonsDefaultIconAndOwner) {
  ASSERT_EQ(CreateMainWindow(), 1);
  struct Case {
    std::uint32_t flags;
    std::vector<int> buttons;
    int answer;  // the default button's id
    int escape;
    platform::BoxIcon icon;
    bool owned;
  };
  const Case cases[] = {
      {0x0000, {1}, 1, 1, platform::BoxIcon::kNone, true},
      {0x0021, {1, 2}, 1, 2, platform::BoxIcon::kQuestion, true},
      {0x0132, {3, 4, 5}, 4, 5, platform::BoxIcon::kWarning, true},
      {0x0243, {6, 7, 2}, 2, 2, platform::BoxIcon::kInformation, true},
      {0x1114, {6, 7}, 7, 7, platform::BoxIcon::kError, false},
      {0x0305, {4, 2}, 4, 2, platform::BoxIcon::kNone, true},  // no third button: the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    platform::MessageBoxRequest seen;
    // No button has the id -1, so getting it back proves the answer passes through unchanged. The
    // responder refers to this round's locals; the next round or the tear-down replaces it.
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
      seen = request;
      return -1;
    });
    EXPECT_EQ(ShowMessageBox("text", "caption", c.flags), -1);
    std::vector<int> ids;
    for (const platform::BoxButton& button : seen.buttons) ids.push_back(button.id);
    EXPECT_EQ(ids, c.buttons);
    EXPECT_EQ(seen.buttons[seen.default_button].id, c.answer);
    EXPECT_EQ(seen.escape_id, c.escape);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.owner != 0, c.owned);
    EXPECT_EQ(seen.text, "text");
    EXPECT_EQ(seen.caption, "caption");
  }
}

TEST_F(MessageBoxesTest, HeadlessBoxesAnswerWithTheDefaultAndPrintTheirText) {
  platform::SetMessageBoxesScripted(false);  // headless all the same under the offscreen driver
  EXPECT_TRUE(platform::IsHeadless());       // judged before the video system starts, too
  ASSERT_TRUE(platform::InitVideo());
  ASSERT_TRUE(platform::IsHeadless());
  ::testing::internal::CaptureStderr();
  // 0x0104 is a yes/no box whose second button is the default, hence No.
  EXPECT_EQ(ShowMessageBox("Retry?", "Question", 0x0104), kBoxAnswerNo);
  ShowErrorBox("broken");
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("[Question] Retry?"), std::string::npos);
  EXPECT_NE(printed.find("[Error!!] broken"), std::string::npos);
}

}  // namespace
}  // namespace kve
