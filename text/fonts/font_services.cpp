/*
 * Hands the font code to the engine as objects, a provider and callbacks, then starts it.
 * InstallFontServices only registers, while StartFonts does the first real work. ResetFonts looks
 * the font table up among the engine objects, so the default faces are stored only if that object
 * exists by then.
 */
#include "text/fonts/font_services.h"

#include "foundation/engine/engine_objects.h"
#include "graphics/demat_image.h"
#include "graphics/graphic_mngr.h"
#include "interpreter/services/instruction_services.h"
#include "interpreter/services/service_hooks.h"
#include "text/fonts/font_dx.h"
#include "text/fonts/font_families.h"
#include "text/fonts/font_manager.h"
#include "text/fonts/font_table.h"
#include "text/fonts/mono_font.h"
#include "text/fonts/private_fonts.h"

namespace kve::fonts {
namespace {

class TextFontProvider final : public FontProvider {
 public:
  std::unique_ptr<FontManager> MakeFontManager() override {
    return std::make_unique<CFontManager>();
  }
  std::unique_ptr<MonoGlyphFont> MakeMonoFont() override { return std::make_unique<MonoFont>(); }
};

}  // namespace

void InstallFontServices(EngineObjects& objects) {
  objects.Register<FontTable>(EngineObject::kFontTable);
  objects.Register<PrivateFontRegistry>(EngineObject::kPrivateFonts);
  // Static because only its address is handed over, and it must outlive this call.
  static TextFontProvider provider;
  SetFontProvider(&provider);
  SetFontFaceNameSource([](std::int32_t number) -> std::optional<std::string> {
    // Null is tested first because a std::string cannot be built from it; the copy stays valid
    // when the table changes.
    const char* face = GetFontFaceName(number);
    return face != nullptr ? std::optional<std::string>(face) : std::nullopt;
  });
  SetFontFaceLister(ListFontFaces);
  SetDematImageHook([](const ImageDescriptor& image) { DematImage(image); });
}

void StartFonts() {
  ProbeGlyphRendering();
  ResetFonts(0);
}

}  // namespace kve::fonts
