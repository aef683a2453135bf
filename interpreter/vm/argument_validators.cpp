/*
 * Checks instruction arguments against fixed limits, each check carrying its own message. Plain
 * ranges go through CheckRange, while sets with gaps, a signed range and the font lookup make
 * their own test. A refused value ends in ReportFatalScriptError, which must not return, so the
 * code after a check can rely on the value.
 */
#include "interpreter/vm/argument_validators.h"

#include <cstdio>

#include "interpreter/services/service_hooks.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

constexpr std::uint32_t kMemorySizeLimit = 0x10000000;

// The validators' messages are formatted into a 256-byte buffer.
[[noreturn]] void Fail(CThread& thread, const char* format, std::uint32_t value) {
  // The format must hold exactly one %d. The value is shown signed, so 0xFFFFFFFF reads as -1.
  // snprintf cuts a longer text to 255 bytes and still ends it with a NUL.
  char message[256];
  std::snprintf(message, sizeof message, format, static_cast<std::int32_t>(value));
  ReportFatalScriptError(message, thread);
}

// Both ends are accepted. The comparison is unsigned, so a script's -1 arrives as 4294967295 and
// fails against the upper limit without a separate test for negative values.
void CheckRange(std::uint32_t value, std::uint32_t low, std::uint32_t high, CThread& thread,
                const char* format) {
  if (value < low || value > high) Fail(thread, format, value);
}

}  // namespace

void CheckVolume(std::uint32_t value, CThread& thread) {
  CheckRange(value, 0, 128, thread, "無効なボリューム（音量） [ %d ] が指定されました");
}

void CheckEffectSoundNumber(std::uint32_t value, CThread& thread) {
  CheckRange(value, 0, 127, thread, "無効な効果音番号 [ %d ] が指定されました");
}

void CheckPan(std::uint32_t value, CThread& thread) {
  CheckRange(value, 0, 128, thread, "無効なパンポット（定位） [ %d ] が指定されました");
}

void CheckMusicChannel(std::uint32_t value, CThread& thread) {
  CheckRange(value, 0, 15, thread, "無効な音楽チャンネル番号 [ %d ] が指定されました");
}

void CheckSplitCount(std::uint32_t value, CThread& thread) {
  CheckRange(value, 1, 256, thread, "無効な分割回数 [ %d ] が指定されました");
}

void CheckTransparency(std::uint32_t value, CThread& thread) {
  CheckRange(value, 0, 256, thread, "無効な透明度 [ %d ] が指定されました");
}

void CheckAdditionLevel(std::uint32_t value, CThread& thread) {
  // CheckRange cannot express a lower end of -1, which is the largest unsigned value. Read as
  // signed, 0xFFFFFFFF is -1 and passes, while 0xFFFFFFFE is -2 and fails.
  const std::int32_t level = static_cast<std::int32_t>(value);
  if (level < -1 || level > 256) {
    Fail(thread, "無効なアディションレベル [ %d ] が指定されました", value);
  }
}

void CheckMixRatio(std::uint32_t value, CThread& thread) {
  CheckRange(value, 0, 256, thread, "無効な混合比 [ %d ] が指定されました");
}

void CheckEffectLevel(std::uint32_t value, CThread& thread) {
  CheckRange(value, 0, 256, thread,
             "無効なエフェクトレベル／トランスペアレンシィ／オパシティ／アディションレベル [ %d ] "
             "が指定されました");
}

void CheckPriority(std::uint32_t value, CThread& thread) {
  CheckRange(value, 0, 65535, thread, "無効なプライオリティ [ %d ] が指定されました");
}

void CheckBitmapNumber(std::uint32_t value, CThread& thread) {
  CheckRange(value, 0, 16383, thread, "無効なビットマップ番号 [ %d ] が指定されました");
}

void CheckEffectMode(std::uint32_t value, CThread& thread) {
  // The accepted modes have gaps: 9 passes and 10 fails, 0x27 passes and 0x28 fails. The message
  // shows the number in decimal, so 0x28 appears as 40.
  const bool accepted = value <= 9 || (value >= 0x20 && value <= 0x27) || value == 0x40 ||
                        value == 0x41 || value == 0x80 || value == 0xC0 || value == 0xC1 ||
                        value == 0xF0 || value == 0xFF;
  if (!accepted) Fail(thread, "無効なエフェクトモード [ %d ] が指定されました", value);
}

void CheckFontNumber(std::uint32_t value, CThread& thread) {
  // The font table sets the limit, not a fixed range; while no font hook is installed, every
  // number is refused.
  if (!GetFontFaceName(static_cast<std::int32_t>(value))) {
    Fail(thread, "無効なフォント番号 [ %d ] が指定されました", value);
  }
}

void CheckMemorySize(std::uint32_t value, CThread& thread) {
  // Both 0 and sizes above 268435456 bytes are refused. The message names the size and the limit,
  // so it is formatted here, as Fail passes only one value. Sizes from 0x80000000 up show as
  // negative.
  if (value >= 1 && value <= kMemorySizeLimit) return;
  char message[256];
  std::snprintf(message, sizeof message,
                "無効なサイズ [ %d ] byteのメモリ領域を確保しようとしました\nメモリサイズは最大で "
                "[ %d ] byteまでしか確保できません",
                static_cast<std::int32_t>(value), static_cast<std::int32_t>(kMemorySizeLimit));
  ReportFatalScriptError(message, thread);
}

void ReportEmptyBitmapEntry(std::uint32_t value, CThread& thread) {
  Fail(thread, "指定されたビットマップエントリ [ %d ] にはビットマップが登録されていません", value);
}

}  // namespace kve
