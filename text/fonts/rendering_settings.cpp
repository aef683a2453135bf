/*
 * Holds the glyph rendering choices in one shared object that setters change and rasterising code
 * reads.
 */
#include "text/fonts/rendering_settings.h"

namespace kve::fonts {
namespace {

struct Settings {
  std::uint32_t level = 1;
  bool outline_mode = false;
  AlphaCurve curve = AlphaCurve::kLinear;
  bool use_face_pitch = false;
};

// Created on first use, so it does not depend on the initialisation order of other globals.
Settings& Current() {
  static Settings settings;
  return settings;
}

}  // namespace

std::uint32_t SetAntiAliasLevel(std::uint32_t level) {
  // This limit also keeps SupersamplingShift at 4 or less.
  if (level > 3) return 0;
  Current().level = level;
  return 1;
}

void DisableAntiAlias() { Current().outline_mode = true; }

std::uint32_t SetGlyphAlphaCurve(std::uint32_t mode) {
  if (mode > 1) return 0;
  Current().curve = static_cast<AlphaCurve>(mode);
  return 1;
}

void SetUseFacePitch(std::uint32_t flag) { Current().use_face_pitch = flag != 0; }

void ResetGlyphRenderingSettings() { Current() = Settings{}; }

std::uint32_t GetAntiAliasLevel() { return Current().level; }
bool IsOutlineMode() { return Current().outline_mode; }
// Level 1 gives shift 2, a factor of 4. Outline mode gives 0 and leaves the stored level alone.
std::uint32_t SupersamplingShift() { return Current().outline_mode ? 0 : Current().level + 1; }
AlphaCurve GetGlyphAlphaCurve() { return Current().curve; }
bool UsesFacePitch() { return Current().use_face_pitch; }

}  // namespace kve::fonts
