/*
 * Supplies the fonts that tags ask for and keeps a short list of them for reuse. Use gathers the
 * attributes, face option, extra advances and current rendering settings into a key, and
 * FindOrMakeTagFont returns the kept font with that key or makes one. Ownership is shared between
 * the list and the TagFonts object using the font, so dropping a font from the list does not pull
 * it from under a running layout.
 */
#include "text/layout/tag_fonts.h"

#include <algorithm>
#include <list>
#include <tuple>

#include "graphics/graphic_mngr.h"
#include "text/fonts/rendering_settings.h"

namespace kve::layout {
namespace {

constexpr std::int32_t kTagFontCapacity = 256;
constexpr std::size_t kKeptTagFonts = 8;

// Everything that makes a tag font what it is.
struct TagFontKey {
  FontAttributes attributes;
  bool has_option = false;
  FaceOption option;
  std::int32_t extra_upright = 0;
  std::int32_t extra_italic = 0;
  bool outline_mode = false;
  std::uint32_t anti_alias = 0;
  fonts::AlphaCurve curve = fonts::AlphaCurve::kLinear;
  bool face_pitch = false;

  bool operator==(const TagFontKey& other) const {
    // A field added to the key must be added here too, or fonts that differ in it would be taken
    // for the same one.
    const auto tie = [](const TagFontKey& k) {
      return std::tie(k.attributes.face, k.attributes.size, k.attributes.width_rate,
                      k.attributes.bold, k.attributes.italic, k.has_option, k.option.scale_x,
                      k.option.scale_y, k.option.offset_x, k.option.offset_y, k.option.adjustment,
                      k.extra_upright, k.extra_italic, k.outline_mode, k.anti_alias, k.curve,
                      k.face_pitch);
    };
    return tie(*this) == tie(other);
  }
};

struct KeptFont {
  TagFontKey key;
  std::shared_ptr<fonts::CFontDx> font;
};

// The kept fonts, most recently used first. Never destroyed: the fonts must not outlive the font
// library at exit, so shutdown frees them through FreeTagFonts.
std::list<KeptFont>& KeptFonts() {
  static auto* kept = new std::list<KeptFont>;
  return *kept;
}

std::shared_ptr<fonts::CFontDx> FindOrMakeTagFont(const TagFontKey& key) {
  std::list<KeptFont>& kept = KeptFonts();
  const auto it = std::find_if(kept.begin(), kept.end(),
                               [&key](const KeptFont& entry) { return entry.key == key; });
  if (it != kept.end()) {
    // Splicing moves the node without copying it, so the iterator is still good for the return
    // below.
    kept.splice(kept.begin(), kept, it);
    return it->font;
  }
  auto font = std::make_shared<fonts::CFontDx>();
  const FontAttributes& a = key.attributes;
  if (font->Create(a.face.c_str(), a.size, a.width_rate, a.bold, a.italic,
                   key.has_option ? &key.option : nullptr, kTagFontCapacity, true) != 0) {
    // A failure is not remembered; the next request with the same key tries again.
    return nullptr;
  }
  font->SetExtraAdvance(key.extra_upright, key.extra_italic);
  kept.push_front(KeptFont{key, font});
  // A ninth font pushes out the one unused for longest.
  if (kept.size() > kKeptTagFonts) kept.pop_back();
  return font;
}

}  // namespace

TagFonts::TagFonts(const FontRecord& base)
    : base_{base.face, base.size, base.width_rate, base.bold, base.italic},
      base_font_(base.font),
      current_(base.font),
      attributes_(base_) {
  // Other kinds of font leave both extra advances at 0. Index 0 is the upright advance and 1 the
  // italic one.
  if (const auto* created = dynamic_cast<const fonts::CFontDx*>(base.font)) {
    created->GetExtraAdvance(&extra_upright_, 0);
    created->GetExtraAdvance(&extra_italic_, 1);
  }
}

bool TagFonts::Use(const FontAttributes& attributes, const std::string& option_face) {
  const FaceOption* option = nullptr;
  if (DCGraphicMngr* manager = GetGraphicMngr();
      manager != nullptr && manager->GetFontManager() != nullptr) {
    option = manager->GetFontManager()->FindFaceOption(option_face.c_str());
  }
  TagFontKey key;
  key.attributes = attributes;
  key.has_option = option != nullptr;
  // Without an option the key keeps the default one, so two such keys still compare equal.
  if (option != nullptr) key.option = *option;
  key.extra_upright = extra_upright_;
  key.extra_italic = extra_italic_;
  // The settings are read at each call, so changing one leads to a new font instead of a kept font
  // drawn the old way.
  key.outline_mode = fonts::IsOutlineMode();
  key.anti_alias = fonts::GetAntiAliasLevel();
  key.curve = fonts::GetGlyphAlphaCurve();
  key.face_pitch = fonts::UsesFacePitch();
  std::shared_ptr<fonts::CFontDx> font = FindOrMakeTagFont(key);
  if (font == nullptr) return false;
  tag_font_ = std::move(font);
  // The raw pointer must follow the shared one at once, since the assignment above may have freed
  // the previous tag font.
  current_ = tag_font_.get();
  attributes_ = attributes;
  return true;
}

void TagFonts::UseBase() {
  // Repointed before the reset below, so current_ does not dangle.
  current_ = base_font_;
  attributes_ = base_;
  tag_font_.reset();
}

void FreeTagFonts() { KeptFonts().clear(); }

}  // namespace kve::layout
