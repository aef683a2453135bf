// The engine text mode: the encoding of the text that the engine itself produces. It starts as
// Shift-JIS (code page 932); a script may switch it to UTF-8 (code page 65001). Process-wide and
// safe to read from any thread.
#pragma once

#include <cstdint>

namespace kve {

inline constexpr std::uint32_t kCodePageShiftJis = 932;
inline constexpr std::uint32_t kCodePageUtf8 = 65001;

// 932 in Shift-JIS mode, 65001 in UTF-8 mode.
std::uint32_t GetTextCodePage();
bool IsUtf8Mode();
// Mode 0 is Shift-JIS, 1 UTF-8; returns false and changes nothing for any other value.
bool SetTextMode(std::uint32_t mode);

}  // namespace kve
