/*
 * Keeps the installed provider in one atomic pointer, without owning it. Each maker loads it once,
 * so the null test and the call use the same provider.
 */
#include "graphics/glyphs/font_interface.h"

#include <atomic>

namespace kve {
namespace {

std::atomic<FontProvider*> provider{nullptr};

}  // namespace

void SetFontProvider(FontProvider* new_provider) { provider.store(new_provider); }

std::unique_ptr<FontManager> MakeFontManager() {
  FontProvider* current = provider.load();
  return current != nullptr ? current->MakeFontManager() : nullptr;
}

std::unique_ptr<MonoGlyphFont> InitMonoFont() {
  FontProvider* current = provider.load();
  return current != nullptr ? current->MakeMonoFont() : nullptr;
}

}  // namespace kve
