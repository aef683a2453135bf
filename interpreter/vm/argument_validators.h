// Checks that instruction handlers run on a popped argument before using it. Each takes the value
// and the VM thread, returns when the value is acceptable, and otherwise ends the script with its
// own fatal message naming the value. Values are compared unsigned unless a range starts below 0.
#pragma once

#include <cstdint>

namespace kve {

class CThread;

void CheckVolume(std::uint32_t value, CThread& thread);             // 0..128
void CheckEffectSoundNumber(std::uint32_t value, CThread& thread);  // 0..127
void CheckPan(std::uint32_t value, CThread& thread);                // 0..128
void CheckMusicChannel(std::uint32_t value, CThread& thread);       // 0..15
void CheckSplitCount(std::uint32_t value, CThread& thread);         // 1..256
void CheckTransparency(std::uint32_t value, CThread& thread);       // 0..256
void CheckAdditionLevel(std::uint32_t value, CThread& thread);      // -1..256
void CheckMixRatio(std::uint32_t value, CThread& thread);           // 0..256
void CheckEffectLevel(std::uint32_t value, CThread& thread);        // 0..256
void CheckPriority(std::uint32_t value, CThread& thread);           // 0..65535
void CheckBitmapNumber(std::uint32_t value, CThread& thread);       // 0..16383
// 0-9, 0x20-0x27, 0x40, 0x41, 0x80, 0xC0, 0xC1, 0xF0, 0xFF.
void CheckEffectMode(std::uint32_t value, CThread& thread);
// A number the font table has an entry for.
void CheckFontNumber(std::uint32_t value, CThread& thread);
// 1..0x10000000.
void CheckMemorySize(std::uint32_t value, CThread& thread);
// Called after the handler found the bitmap entry empty; always ends the script.
[[noreturn]] void ReportEmptyBitmapEntry(std::uint32_t value, CThread& thread);

}  // namespace kve
