#include "text/layout/tag_fonts.h"

#include "graphics/graphic_mngr.h"

namespace kve::layout {
namespace {

constexpr std::int32_t kTagFontCapacity = 256;

}  // namespace

TagFonts::TagFonts(const FontRecord& base)
    : base_{base.face, base.size, base.width_rate, base.bold, base.italic},
      base_font_(base.font),
      current_(base.font),
      attributes_(base_) {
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
  auto font = std::make_unique<fonts::CFontDx>();
  if (font->Create(attributes.face.c_str(), attributes.size, attributes.width_rate, attributes.bold,
                   attributes.italic, option, kTagFontCapacity, true) != 0) {
    return false;
  }
  font->SetExtraAdvance(extra_upright_, extra_italic_);
  tag_font_ = std::move(font);
  current_ = tag_font_.get();
  attributes_ = attributes;
  return true;
}

void TagFonts::UseBase() {
  current_ = base_font_;
  attributes_ = base_;
  tag_font_.reset();
}

}  // namespace kve::layout
