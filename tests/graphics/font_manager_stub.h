// A font manager for tests whose fonts are fakes: they give FindOrCreate and GetFontInfo, and the
// settings calls here accept everything and change nothing.
#pragma once

#include "graphics/glyphs/font_interface.h"

namespace kve::testing {

class FontManagerStub : public FontManager {
 public:
  std::uint32_t SetCacheSize(const char*, std::int32_t, std::int32_t, std::uint32_t,
                             std::int32_t) override {
    return 0;
  }
  std::uint32_t SetFontExtraAdvance(const char*, std::int32_t, std::int32_t, std::uint32_t,
                                    std::int32_t, std::int32_t) override {
    return 0;
  }
  const FaceOption* FindFaceOption(const char*) override { return nullptr; }
  std::uint32_t SetFaceAdjustment(const char*, std::int32_t) override { return 0; }
  std::uint32_t SetFaceOption(const char*, const FaceOption&) override { return 0; }
  void RecreateAll() override {}
};

}  // namespace kve::testing
