/*
 * Checks that the argument validators let values inside their range pass and stop the script for
 * the others. A refused value throws FatalScriptExit after a message box report, which BoxRecorder
 * keeps for inspection, while ThreadHarness supplies the script thread that a validator takes as
 * its second argument. Most validators have fixed limits and are driven from tables; font numbers
 * instead depend on an installed face-name source, so they get their own test with a source set
 * and then removed.
 */
#include "interpreter/vm/argument_validators.h"

#include <gtest/gtest.h>

#include "interpreter/run/script_exit.h"
#include "interpreter/services/service_hooks.h"
#include "tests/interpreter/interpreter_test_support.h"

namespace kve {
namespace {

using testing::BoxRecorder;
using testing::ThreadHarness;

// One value for one validator. The value is kept as a signed 64-bit number so the table can hold
// both -1 and limits such as 0x10000000, and failures print it as written; it is narrowed to 32
// bits for the call.
struct Case {
  void (*check)(std::uint32_t, CThread&);
  std::int64_t value;
  bool accepted;
};

TEST(ArgumentValidatorsTest, RangesAndTheirEdges) {
  // Entries sit on both sides of a limit to catch off-by-one changes. A -1 arrives as 0xFFFFFFFF:
  // CheckAdditionLevel accepts it as a special value below its range, whereas CheckVolume and
  // CheckMixRatio refuse it. CheckEffectMode has gaps rather than one upper limit: 9 passes and 10
  // fails, 0x27 passes and 0x28 fails, 0xC1 passes and 0xC2 fails, and 0xF0 passes again.
  const Case cases[] = {
      {CheckVolume, 0, true},
      {CheckVolume, 128, true},
      {CheckVolume, 129, false},
      {CheckVolume, -1, false},
      {CheckEffectSoundNumber, 127, true},
      {CheckEffectSoundNumber, 128, false},
      {CheckPan, 128, true},
      {CheckPan, 129, false},
      {CheckMusicChannel, 15, true},
      {CheckMusicChannel, 16, false},
      {CheckSplitCount, 0, false},
      {CheckSplitCount, 1, true},
      {CheckSplitCount, 256, true},
      {CheckSplitCount, 257, false},
      {CheckTransparency, 256, true},
      {CheckTransparency, 257, false},
      {CheckAdditionLevel, -1, true},
      {CheckAdditionLevel, -2, false},
      {CheckAdditionLevel, 256, true},
      {CheckAdditionLevel, 257, false},
      {CheckMixRatio, 256, true},
      {CheckMixRatio, -1, false},
      {CheckEffectLevel, 256, true},
      {CheckEffectLevel, 257, false},
      {CheckPriority, 65535, true},
      {CheckPriority, 65536, false},
      {CheckBitmapNumber, 16383, true},
      {CheckBitmapNumber, 16384, false},
      {CheckEffectMode, 9, true},
      {CheckEffectMode, 10, false},
      {CheckEffectMode, 0x20, true},
      {CheckEffectMode, 0x27, true},
      {CheckEffectMode, 0x28, false},
      {CheckEffectMode, 0x41, true},
      {CheckEffectMode, 0x42, false},
      {CheckEffectMode, 0x80, true},
      {CheckEffectMode, 0xC1, true},
      {CheckEffectMode, 0xC2, false},
      {CheckEffectMode, 0xF0, true},
      {CheckEffectMode, 0xFF, true},
      {CheckEffectMode, 0x100, false},
      {CheckMemorySize, 0, false},
      {CheckMemorySize, 1, true},
      {CheckMemorySize, 0x10000000, true},
      {CheckMemorySize, 0x10000001, false},
  };
  BoxRecorder boxes;
  ThreadHarness harness;
  for (const Case& c : cases) {
    const std::uint32_t value = static_cast<std::uint32_t>(c.value);
    if (c.accepted) {
      EXPECT_NO_THROW(c.check(value, harness.thread())) << c.value;
    } else {
      EXPECT_THROW(c.check(value, harness.thread()), FatalScriptExit) << c.value;
    }
  }
}

TEST(ArgumentValidatorsTest, MessagesNameTheValue) {
  struct Message {
    void (*check)(std::uint32_t, CThread&);
    std::int64_t value;
    const char* text;
  };
  // Numbers are reported as signed decimals, so -1 appears as -1 and not as 4294967295. The memory
  // limit in the text, 268435456, is the 0x10000000 accepted above. ReportEmptyBitmapEntry shares
  // the validators' signature and so fits the same table.
  const Message messages[] = {
      {CheckVolume, -1, "無効なボリューム（音量） [ -1 ] が指定されました"},
      {CheckEffectSoundNumber, 200, "無効な効果音番号 [ 200 ] が指定されました"},
      {CheckPan, 300, "無効なパンポット（定位） [ 300 ] が指定されました"},
      {CheckMusicChannel, 16, "無効な音楽チャンネル番号 [ 16 ] が指定されました"},
      {CheckSplitCount, 0, "無効な分割回数 [ 0 ] が指定されました"},
      {CheckTransparency, 257, "無効な透明度 [ 257 ] が指定されました"},
      {CheckAdditionLevel, -2, "無効なアディションレベル [ -2 ] が指定されました"},
      {CheckMixRatio, 999, "無効な混合比 [ 999 ] が指定されました"},
      {CheckEffectLevel, 257,
       "無効なエフェクトレベル／トランスペアレンシィ／オパシティ／アディションレベル [ 257 ] "
       "が指定されました"},
      {CheckPriority, 65536, "無効なプライオリティ [ 65536 ] が指定されました"},
      {CheckBitmapNumber, 16384, "無効なビットマップ番号 [ 16384 ] が指定されました"},
      {CheckEffectMode, 10, "無効なエフェクトモード [ 10 ] が指定されました"},
      {CheckFontNumber, 3, "無効なフォント番号 [ 3 ] が指定されました"},
      {CheckMemorySize, 0,
       "無効なサイズ [ 0 ] byteのメモリ領域を確保しようとしました\nメモリサイズは最大で [ "
       "268435456 ] byteまでしか確保できません"},
      {ReportEmptyBitmapEntry, 12,
       "指定されたビットマップエントリ [ 12 ] にはビットマップが登録されていません"},
  };
  BoxRecorder boxes;
  ThreadHarness harness;
  harness.Load({0x80, 0x4C});
  for (const Message& m : messages) {
    EXPECT_THROW(m.check(static_cast<std::uint32_t>(m.value), harness.thread()), FatalScriptExit);
    // The latest box belongs to the call just made. The reference is used only within this pass,
    // before another report can be added to the recorder.
    const std::string& text = boxes.boxes().back().text;
    // The whole message ends the report, after the header that names the program.
    EXPECT_EQ(text.substr(text.size() - std::string(m.text).size()), m.text);
    EXPECT_NE(text.find("Program [ main ]"), std::string::npos);
  }
}

TEST(ArgumentValidatorsTest, FontNumbersComeFromTheFontTable) {
  BoxRecorder boxes;
  ThreadHarness harness;
  // Only fonts 0 and 5 have a face, so 4 fails although it lies between them: a number is valid
  // when the source returns a name for it, not by range.
  SetFontFaceNameSource([](std::int32_t font) -> std::optional<std::string> {
    if (font == 0 || font == 5) return "Face";
    return std::nullopt;
  });
  EXPECT_NO_THROW(CheckFontNumber(5, harness.thread()));
  EXPECT_THROW(CheckFontNumber(4, harness.thread()), FatalScriptExit);
  // Without a source no font number is valid, so 5, accepted a moment ago, is now refused.
  // Clearing it also keeps this lambda from affecting tests that run later.
  SetFontFaceNameSource(nullptr);
  EXPECT_THROW(CheckFontNumber(5, harness.thread()), FatalScriptExit);
}

}  // namespace
}  // namespace kve
