// What the message-display tests share: the engine-wide places of the fonts and of the stored
// line heights, a graphics manager with its font manager, message settings and tables as at
// start-up, and two generated faces installed for the test: "KVE Sample" (tools/truetype_writer.h:
// SampleFontSpec) and "KVE Layout", whose ASCII characters share one half-width glyph (advance
// 1/2 em, ink 1/16..7/16 em), whose closing punctuation shares a full-width glyph inked on its
// left like a real stop (ink 1/16..7/16 em) and whose other Japanese characters share one
// full-width glyph (ink 1/16..15/16 em), so that every box a layout makes is known.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/engine/engine_objects.h"
#include "graphics/graphic_mngr.h"
#include "graphics/image_library.h"
#include "tests/support/scoped_private_font.h"
#include "text/fonts/face_settings.h"
#include "text/fonts/font_services.h"
#include "text/fonts/private_fonts.h"
#include "text/fonts/rendering_settings.h"
#include "text/layout/layout_results.h"
#include "text/messages/image_characters.h"
#include "text/messages/message_services.h"
#include "text/messages/message_settings.h"
#include "text/messages/ruby_dictionary.h"
#include "text/messages/wait_mark.h"
#include "tools/truetype_writer.h"

namespace kve::testing {

inline constexpr const char* kSampleFace = "KVE Sample";
inline constexpr const char* kLayoutFace = "KVE Layout";

inline tools::TestFontSpec LayoutFontSpec() {
  tools::TestFontSpec spec;
  spec.family = kLayoutFace;
  spec.code_pages = 1 | 1u << 17;
  tools::TestGlyph ascii{{}, 512, {{64, 0, 448, 640}}};
  for (char32_t code = 0x21; code <= 0x7E; ++code) ascii.codes.push_back(code);
  const tools::TestGlyph punctuation{
      {U'、', U'。', U'」', U'』', U'）'}, 1024, {{64, 0, 448, 384}}};
  spec.glyphs = {{{U' '}, 512, {}}, {{U'\u3000'}, 1024, {}}, ascii, punctuation};
  spec.coverage = {{0x2010, 0x2026}, {0x3001, 0x30FF}, {0x4E00, 0x9FFF}, {0xFF01, 0xFF5E}};
  spec.coverage_glyph = {{}, 1024, {{64, 0, 960, 768}}};
  return spec;
}

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineObjects& objects = EngineObjects::Instance();
    fonts::InstallFontServices(objects);
    messages::InstallMessageServices(objects);
    ASSERT_TRUE(objects.Build());
    fonts::ResetGlyphRenderingSettings();
    fonts::FreeFaceSettings();
    ASSERT_TRUE(sample_.ok());
    ASSERT_TRUE(layout_.ok());
    graphics_ = std::make_unique<DCGraphicMngr>();
    SetGraphicMngr(graphics_.get());
    messages::ResetMessageSettings();
    messages::ClearRubyDictionary();
    messages::ClearMessageImageChars();
    messages::FreeMessageWaitMark();
    SetReciprocalScale(6);  // the proportional margin factor as at start-up
  }
  void TearDown() override {
    messages::ClearMessageImageChars();
    messages::FreeMessageWaitMark();
    messages::FreeMessageTextTables();
    messages::ResetMessageSettings();
    SetGraphicMngr(nullptr);
    graphics_.reset();
    fonts::UnloadPrivateFonts();
    EngineObjects::Instance().Destroy();
    fonts::FreeFaceSettings();
    fonts::ResetGlyphRenderingSettings();
  }

  DCGraphicMngr& graphics() { return *graphics_; }

  // The id of a font of the font manager; 0 when it cannot be made.
  std::uint32_t Font(const char* face, std::int32_t size, std::int32_t width_rate = 100) {
    std::uint32_t id = 0;
    graphics_->FindOrCreateFont(&id, face, size, width_rate, 0);
    return id;
  }
  FontRecord FontInfo(std::uint32_t id) {
    FontRecord record;
    graphics_->GetFontInfo(&record, id);
    return record;
  }

  // A bitmap of 32-bit pixels, each given by the function of its position.
  template <typename Pixel>
  void MakeBitmap(std::int32_t number, std::int32_t width, std::int32_t height, Pixel pixel) {
    ASSERT_EQ(graphics_->CreateBitmap(number, width, height, kPixel32), 1u);
    const ImageDescriptor* image = graphics_->GetDescriptorPtr(number);
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        const std::uint32_t value = pixel(x, y);
        std::memcpy(image->Row(static_cast<std::uint32_t>(y)) + 4 * x, &value, 4);
      }
    }
  }

 private:
  ScopedPrivateFont sample_{tools::WriteTrueTypeFont(tools::SampleFontSpec(kSampleFace))};
  ScopedPrivateFont layout_{tools::WriteTrueTypeFont(LayoutFontSpec())};
  std::unique_ptr<DCGraphicMngr> graphics_;
};

// The 32-bit pixel at (x, y).
inline std::uint32_t PixelAt(const ImageDescriptor& image, std::uint32_t x, std::uint32_t y) {
  std::uint32_t value = 0;
  std::memcpy(&value, image.Row(y) + 4 * x, 4);
  return value;
}

}  // namespace kve::testing
