// CMsgOut and CDebugMsgOut: level filtering, the header, cutting long texts, and the sink that
// writes to the platform's debugger channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/engine/debug_msg_out.h"
#include "foundation/engine/debug_output_sink.h"
#include "platform/system/debug_output.h"

namespace kve {
namespace {

// Stores a copy of each text, since a view does not keep the characters behind it alive. One entry
// per call lets the tests see where one text ends and the next begins.
class RecordingSink final : public CMsgSink {
 public:
  void Output(std::u16string_view text) override { texts.emplace_back(text); }
  std::vector<std::u16string> texts;
};

TEST(CDebugMsgOutTest, OutputsNothingUntilASinkIsAttached) {
  RecordingSink sink;
  CDebugMsgOut out;
  out.Print(kMsgLevelFatal, "dsspeakermodel", 1, "lost %d", 1);
  out.Format("plain");
  out.Attach(&sink);
  // Attaching null detaches the sink, so the second Print must be dropped just like the calls made
  // before the first Attach.
  out.Attach(nullptr);
  out.Print(kMsgLevelFatal, "dsspeakermodel", 2, "lost %d", 2);
  EXPECT_TRUE(sink.texts.empty());
}

TEST(CDebugMsgOutTest, SendsTheHeaderAndTheMessageAsTwoTexts) {
  RecordingSink sink;
  CDebugMsgOut out;
  out.Attach(&sink);
  out.Print(kMsgLevelWarning, "dsspeakermodel", 417, "未初期化状態でコールされました\n");
  out.Print(kMsgLevelFatal, "dsstreamspeaker", 9, "code %u, %s", 17u, "lock");
  // The header goes out as a text of its own, ahead of the message. Both are UTF-16, while the
  // arguments are UTF-8, so the Japanese line also checks the conversion.
  EXPECT_EQ(sink.texts, (std::vector<std::u16string>{
                            u"<< WARNNING >> dsspeakermodel[417] : ",
                            u"未初期化状態でコールされました\n",
                            u"<< FATAL >> dsstreamspeaker[9] : ",
                            u"code 17, lock",
                        }));
}

TEST(CDebugMsgOutTest, OutputsALevelOnlyUpToTheThreshold) {
  struct Case {
    std::uint32_t threshold;  // 0xFFFFFFFF: the one set at construction stays
    std::uint32_t level;
    const char16_t* header;  // null: nothing is output
  };
  // A message passes when its level is not above the threshold. The first three rows show that a
  // new object lets warnings through but not informative messages. Level 4 has no label, so once a
  // threshold of 7 lets it out, the header has nothing between its brackets.
  const Case cases[] = {
      {0xFFFFFFFF, kMsgLevelFatal, u"<< FATAL >> f[1] : "},
      {0xFFFFFFFF, kMsgLevelWarning, u"<< WARNNING >> f[1] : "},
      {0xFFFFFFFF, kMsgLevelInformative, nullptr},
      {0, kMsgLevelWarning, nullptr},
      {3, kMsgLevelInformative, u"<< INFORMATIVE >> f[1] : "},
      {3, kMsgLevelDebug, u"<< DEBUG >> f[1] : "},
      {3, 4, nullptr},
      {7, 4, u"<<  >> f[1] : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "threshold " << c.threshold << ", level " << c.level);
    RecordingSink sink;
    CDebugMsgOut out;
    out.Attach(&sink);
    // Skipping SetLevel is what leaves the threshold from construction in force.
    if (c.threshold != 0xFFFFFFFF) out.SetLevel(c.threshold);
    out.Print(c.level, "f", 1, "m");
    if (c.header) {
      EXPECT_EQ(sink.texts, (std::vector<std::u16string>{c.header, u"m"}));
    } else {
      EXPECT_TRUE(sink.texts.empty());
    }
  }
}

TEST(CMsgOutTest, CutsALongTextToTheBufferWithoutSplittingACharacter) {
  // The longest text that comes out is one unit shorter than kTextUnits.
  constexpr std::size_t kRoom = CMsgOut::kTextUnits - 1;
  struct Case {
    const char* name;
    std::string repeated;  // UTF-8 of one character
    std::size_t count;
    std::u16string unit;  // its UTF-16 form
    std::size_t expected_units;
  };
  // The limit counts UTF-16 units, not UTF-8 bytes: each "あ" takes three bytes but one unit, so
  // kRoom of them survive. A surrogate pair takes two units, and half of one must never be output.
  const Case cases[] = {
      {"exactly full", "a", kRoom, u"a", kRoom},
      {"one over", "a", kRoom + 1, u"a", kRoom},
      {"three-byte characters", "あ", kRoom + 5, u"あ", kRoom},
      // Pairs end at an even count, so a cut at the odd room drops the half pair.
      {"surrogate pairs", "\xF0\x9F\x8E\xB5", kRoom, u"\U0001F3B5", kRoom - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    CMsgOut out;
    out.Attach(&sink);
    std::string text;
    for (std::size_t i = 0; i < c.count; ++i) text += c.repeated;
    out.Format("%s", text.c_str());
    ASSERT_EQ(sink.texts.size(), 1u);
    // Built from whole characters, so for pairs it grows by two units at a time and ends exactly
    // at kRoom - 1.
    std::u16string expected;
    while (expected.size() < c.expected_units) expected += c.unit;
    EXPECT_EQ(sink.texts[0], expected);
  }
}

// Sits one step further down than RecordingSink: it receives what DebugOutputSink passes on to the
// platform.
class RecordingTarget final : public platform::DebugOutputTarget {
 public:
  void Write(std::u16string_view text) override { texts.emplace_back(text); }
  std::vector<std::u16string> texts;
};

TEST(DebugOutputSinkTest, WritesEachTextToTheDebuggerChannel) {
  RecordingTarget target;
  platform::SetDebugOutputTargetForTesting(&target);
  DebugOutputSink sink;
  CDebugMsgOut out;
  out.Attach(&sink);
  out.Print(kMsgLevelFatal, "wavebox", 88, "%s", "ストリーム");
  // The target is a local variable that the platform still points to, so it has to be taken out
  // before the test ends. The check comes afterwards, and nothing in between can leave the test
  // early.
  platform::SetDebugOutputTargetForTesting(nullptr);
  EXPECT_EQ(target.texts,
            (std::vector<std::u16string>{u"<< FATAL >> wavebox[88] : ", u"ストリーム"}));
}

}  // namespace
}  // namespace kve
