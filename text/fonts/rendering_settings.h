// The process-wide glyph rendering settings that every rasterisation reads: the anti-alias level
// (0 to 3, default 1), the rasterising mode, the supersampling factor f that the two give, the
// alpha curve and the use-face-pitch flag. In text-out mode (the default) glyphs are drawn f
// times larger as 1-bit images and box-filtered, with f = 2, 4, 8, 16 for levels 0 to 3; in
// outline mode (only the start-up probe and DisableAntiAlias choose it, and nothing switches
// back) glyphs come as grey levels and f = 1. Main thread only.
#pragma once

#include <cstdint>

namespace kve::fonts {

enum class AlphaCurve : std::uint32_t { kLinear = 0, kSine = 1 };

// 1 after storing a level of 0 to 3; 0, changing nothing, for a larger one.
std::uint32_t SetAntiAliasLevel(std::uint32_t level);
// Outline mode from now on, at the stored level.
void DisableAntiAlias();
// 1 for mode 0 (linear) or 1 (sine); 0, changing nothing, for a larger one.
std::uint32_t SetGlyphAlphaCurve(std::uint32_t mode);
void SetUseFacePitch(std::uint32_t flag);
// The state at start-up: level 1, text-out mode, linear curve, face pitch unused.
void ResetGlyphRenderingSettings();

std::uint32_t GetAntiAliasLevel();
bool IsOutlineMode();
// s = log2 f; f is 1 << s and the coverage shift is 2s.
std::uint32_t SupersamplingShift();
AlphaCurve GetGlyphAlphaCurve();
bool UsesFacePitch();

}  // namespace kve::fonts
