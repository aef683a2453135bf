// The one-shot text layouts a window prints with: none until the message display installs them.
#include <gtest/gtest.h>

#include "text/layout/message_text_layout.h"

namespace kve::layout {
namespace {

TEST(MessageTextLayoutTest, FailsUntilInstalledThenRunsTheInstalledLayouts) {
  SetMessageTextLayouts(nullptr, nullptr);
  MessageTextJob job;
  job.cursor_x = 7;
  EXPECT_EQ(LayoutMessageText(&job), 0u);
  EXPECT_EQ(LayoutMessageTextVertical(&job), 0u);
  EXPECT_EQ(job.cursor_x, 7);

  SetMessageTextLayouts(
      [](MessageTextJob* j) {
        j->cursor_x += 10;
        return 1u;
      },
      [](MessageTextJob* j) {
        j->cursor_y += 20;
        return 2u;
      });
  EXPECT_EQ(LayoutMessageText(&job), 1u);
  EXPECT_EQ(LayoutMessageTextVertical(&job), 2u);
  EXPECT_EQ(job.cursor_x, 17);
  EXPECT_EQ(job.cursor_y, 20);
  SetMessageTextLayouts(nullptr, nullptr);
  EXPECT_EQ(LayoutMessageText(&job), 0u);
}

}  // namespace
}  // namespace kve::layout
