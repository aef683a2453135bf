// The debugger channel: standard error as UTF-8, or an installed target.
#include "platform/system/debug_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kve::platform {
namespace {

class RecordingTarget final : public DebugOutputTarget {
 public:
  void Write(std::u16string_view text) override { texts.emplace_back(text); }
  std::vector<std::u16string> texts;
};

TEST(DebugOutputTest, GoesToStandardErrorAsUtf8) {
  ::testing::internal::CaptureStderr();
  WriteDebugOutput(u"音声 ok\n");
  // A lone surrogate cannot be written as UTF-8 and becomes U+FFFD.
  WriteDebugOutput(std::u16string_view(u"a\xD800z", 3));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "音声 ok\na\xEF\xBF\xBDz");
}

TEST(DebugOutputTest, AnInstalledTargetReceivesEachTextInsteadOfStandardError) {
  RecordingTarget target;
  SetDebugOutputTargetForTesting(&target);
  ::testing::internal::CaptureStderr();
  WriteDebugOutput(u"first");
  WriteDebugOutput(u"");
  std::string on_stderr = ::testing::internal::GetCapturedStderr();
  SetDebugOutputTargetForTesting(nullptr);
  EXPECT_EQ(target.texts, (std::vector<std::u16string>{u"first", u""}));
  EXPECT_EQ(on_stderr, "");
}

}  // namespace
}  // namespace kve::platform
