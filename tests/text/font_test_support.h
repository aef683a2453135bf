// What the font tests share: the engine-wide places of the font table and the private fonts, the
// rendering settings and face settings as at start-up, and a generated sample font installed for
// the test ("KVE Sample", tools/truetype_writer.h: SampleFontSpec).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/engine/engine_objects.h"
#include "foundation/text/text_conversion.h"
#include "tests/support/scoped_private_font.h"
#include "text/fonts/face_settings.h"
#include "text/fonts/font_table.h"
#include "text/fonts/private_fonts.h"
#include "text/fonts/rendering_settings.h"
#include "tools/truetype_writer.h"

namespace kve::testing {

inline constexpr const char* kSampleFace = "KVE Sample";

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineObjects& objects = EngineObjects::Instance();
    objects.Register<fonts::FontTable>(EngineObject::kFontTable);
    objects.Register<fonts::PrivateFontRegistry>(EngineObject::kPrivateFonts);
    ASSERT_TRUE(objects.Build());
    fonts::ResetGlyphRenderingSettings();
    fonts::FreeFaceSettings();
    ASSERT_TRUE(sample_.ok());
  }
  void TearDown() override {
    fonts::UnloadPrivateFonts();
    EngineObjects::Instance().Destroy();
    fonts::FreeFaceSettings();
    fonts::ResetGlyphRenderingSettings();
  }

 private:
  ScopedPrivateFont sample_{tools::WriteTrueTypeFont(tools::SampleFontSpec(kSampleFace))};
};

// UTF-8 text in the code page of the engine's text mode.
inline std::string InTextCodePage(const char16_t* text) {
  return ToMultiByteString(text, kEncodingUnspecified).value_or("?");
}

}  // namespace kve::testing
