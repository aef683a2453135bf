/*
 * Matches a request to a font file through Fontconfig, opens the file with FreeType from a shared
 * memory mapping, then measures and draws its glyphs. Create takes the font system's lock to match
 * and open, and sizes the face after letting it go. Measuring and drawing go through LoadGlyph,
 * which leaves one character's outline in the face's single glyph slot and notes it in loaded_.
 * Drawing changes that slot, so it clears loaded_ to force a fresh load.
 */
#include "platform/fonts/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/fonts/font_system.h"

#include FT_ADVANCES_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

namespace kve::platform {

using fonts_internal::FontSystem;
using fonts_internal::GetFontSystem;

struct Font::Face {
  std::shared_ptr<const fonts_internal::FaceFile> file;  // outlives the face made from it
  FT_Face face = nullptr;
  FontNames names;
  FontQuality quality = FontQuality::kProof;
  bool embolden = false;
  bool oblique = false;

  // The body runs before the members are destroyed, so the face is closed while its file is still
  // mapped. The lock is needed because closing a face changes the FreeType library object that the
  // fonts share.
  ~Face() {
    if (face != nullptr) {
      std::lock_guard lock(GetFontSystem()->mutex);
      FT_Done_Face(face);
    }
  }
};

namespace {

// Weights of the small letters a-z and of the space in the classic definition of a face's
// average character width, in thousandths.
constexpr int kLetterWeights[26] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3,  6, 35, 20,
                                    56, 56, 17, 4,  49,  56, 71, 31, 10, 18, 3, 18, 2};
// The letter weights add up to 834; with this the total is 1000, the divisor in AverageWidthUnits.
constexpr int kSpaceWeight = 166;

// The average character width in font units; 0 when the face gives no way to tell.
double AverageWidthUnits(FT_Face face, const TT_OS2* os2) {
  long sum = 0;
  bool complete = true;
  // Index 26 stands for the space. The loop ends at the first character the face lacks, since a
  // partial sum would be no average.
  for (int i = 0; i <= 26 && complete; ++i) {
    const FT_ULong code = i < 26 ? 'a' + i : ' ';
    const FT_UInt index = FT_Get_Char_Index(face, code);
    FT_Fixed advance = 0;
    // Unscaled advances are in font units, so this works before a size has been set on the face.
    complete = index != 0 && FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance) == 0;
    sum += advance * (i < 26 ? kLetterWeights[i] : kSpaceWeight);
  }
  // If every advance were 500 units, the sum would be 500000 and the average 500.
  if (complete && sum > 0) return static_cast<double>(sum) / 1000.0;
  if (os2 != nullptr && os2->xAvgCharWidth > 0) return os2->xAvgCharWidth;
  return 0;
}

// The caller owns the returned pattern and must destroy it. Fontconfig picks the nearest font it
// has, so an unknown family normally yields a substitute rather than null.
FcPattern* MatchFace(FontSystem& system, const FontRequest& request) {
  FcPattern* pattern = FcPatternCreate();
  const std::string face = fonts_internal::ToUtf8(request.face);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcPatternAddString(
      pattern, FC_LANG,
      reinterpret_cast<const FcChar8*>(fonts_internal::CharsetLanguage(request.charset)));
  FcPatternAddInteger(pattern, FC_WEIGHT,
                      request.weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Only the low two bits count, and only the value 1 asks for fixed pitch: 0x31 does, 0x32 does
  // not.
  if ((request.pitch & 3) == 1) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  // Fontconfig needs both substitutions, the configured rules and then the defaults, before a
  // match gives sensible results.
  FcConfigSubstitute(system.config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(system.config, pattern, &result);
  FcPatternDestroy(pattern);
  return match;
}

// FreeType positions are in 64ths of a pixel: 95 (about 1.48) gives 1 and 100 (about 1.56) gives
// 2.
std::int32_t RoundToPixels(FT_Pos value) { return static_cast<std::int32_t>((value + 32) >> 6); }

std::vector<std::u16string> Names(FcPattern* pattern, const char* object) {
  std::vector<std::u16string> names;
  FcChar8* name = nullptr;
  // A property can hold several values; asking for the next index fails once they are used up.
  for (int n = 0; FcPatternGetString(pattern, object, n, &name) == FcResultMatch; ++n) {
    names.push_back(fonts_internal::FromUtf8(name));
  }
  return names;
}

}  // namespace

std::optional<FontFile> FindFontFile(const FontRequest& request) {
  std::unique_lock<std::mutex> lock;
  FontSystem* system = fonts_internal::LockedFontSystem(lock);
  if (system == nullptr) return std::nullopt;
  FcPattern* match = MatchFace(*system, request);
  if (match == nullptr) return std::nullopt;
  FontFile found;
  FcChar8* file = nullptr;
  FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
  const bool named = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  // The string belongs to the pattern, so it is copied before the pattern is destroyed.
  if (named) found.path = reinterpret_cast<const char*>(file);
  FcPatternDestroy(match);
  if (!named) return std::nullopt;
  return found;
}

Font::Font(std::unique_ptr<Face> face) : face_(std::move(face)) {}
Font::~Font() = default;

std::unique_ptr<Font> Font::Create(const FontRequest& request) {
  auto face = std::make_unique<Face>();
  face->quality = request.quality;
  {
    // Matching, the file cache and opening a face all work on state shared between fonts, so they
    // happen under this lock.
    std::unique_lock<std::mutex> lock;
    FontSystem* system = fonts_internal::LockedFontSystem(lock);
    if (system == nullptr) return nullptr;
    FcPattern* match = MatchFace(*system, request);
    if (match == nullptr) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      face->file = system->face_files.Get(reinterpret_cast<const char*>(file));
    }
    if (face->file == nullptr ||
        FT_New_Memory_Face(system->library, face->file->data(),
                           static_cast<FT_Long>(face->file->size()), index, &face->face) != 0) {
      // Makes sure that ~Face does not try to close a face that failed to open.
      face->face = nullptr;
    }
    // The names are converted to copies while the pattern that owns them still exists.
    face->names = {Names(match, FC_FULLNAME), Names(match, FC_FAMILY)};
    FcPatternDestroy(match);
    if (face->face == nullptr) return nullptr;
  }
  FT_Face ft = face->face;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with this version number, and its other fields then mean
  // nothing.
  if (os2 != nullptr && os2->version == 0xFFFF) os2 = nullptr;
  const bool bold_member =
      (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0 || (os2 != nullptr && os2->usWeightClass >= 600);
  // Synthesis is only for a match that is not bold already; a request for 700 that found a member
  // of weight 700 must not be thickened a second time.
  face->embolden = request.weight >= 600 && !bold_member;
  face->oblique = request.italic && (ft->style_flags & FT_STYLE_FLAG_ITALIC) == 0;

  std::unique_ptr<Font> font(new Font(std::move(face)));
  if (!FT_IS_SCALABLE(ft)) {
    // A bitmap face comes in fixed sizes, so its first one is taken and the requested height and
    // width are not applied.
    if (ft->num_fixed_sizes > 0) FT_Select_Size(ft, 0);
    font->ascent_ = RoundToPixels(ft->size->metrics.ascender);
    font->descent_ = -RoundToPixels(ft->size->metrics.descender);
    return font;
  }
  double ascent_units = ft->ascender;
  // Descenders are negative below the baseline here and in the horizontal header, so the sign is
  // turned. The Windows descent is already a positive distance.
  double descent_units = -ft->descender;
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
  if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent_units = os2->usWinAscent;
    descent_units = os2->usWinDescent;
  } else if (hhea != nullptr && hhea->Ascender - hhea->Descender > 0) {
    ascent_units = hhea->Ascender;
    descent_units = -hhea->Descender;
  }
  const double em = ft->units_per_EM;
  // Without a usable cell height the em takes its place, which also avoids dividing by zero.
  const double cell_units = ascent_units + descent_units > 0 ? ascent_units + descent_units : em;
  double y_ppem = 0;
  if (request.height < 0) {
    y_ppem = -static_cast<double>(request.height);
  } else {
    // With an em of 1000, an ascent of 900 and a descent of 300, a cell height of 24 gives 24 *
    // 1000 / 1200 = 20 pixels per em. The ascent then becomes 18 and the descent 6, together 24
    // again.
    y_ppem = (request.height > 0 ? request.height : 16) * em / cell_units;
  }
  double x_ppem = y_ppem;
  const double average = AverageWidthUnits(ft, os2);
  // A width of 10 with an average of 500 units in an em of 1000 gives 20 horizontal pixels per em.
  if (request.width > 0 && average > 0) x_ppem = request.width * em / average;
  // Sizes are in 64ths of a point, and a resolution of 0 means 72 dpi, where one point is one
  // pixel.
  FT_Size_RequestRec size{FT_SIZE_REQUEST_TYPE_NOMINAL, std::lround(x_ppem * 64),
                          std::lround(y_ppem * 64), 0, 0};
  if (FT_Request_Size(ft, &size) != 0) return nullptr;
  // A glyph far larger than the size asked for gets no pixels. The ppem alone is no bound: a face
  // whose cell or average width is tiny against its em scales up without limit.
  const double asked = std::max(
      {std::abs(static_cast<double>(request.height)), static_cast<double>(request.width), 16.0});
  // A height of -20 without a width gives 4 * 20 + 64 = 144 pixels. The added 64 leaves room at
  // small sizes, where four ems are only a few pixels.
  font->max_extent_ = 4 * std::min(std::max(x_ppem, y_ppem), 4 * asked) + 64;
  font->ascent_ = static_cast<std::int32_t>(std::lround(ascent_units * y_ppem / em));
  font->descent_ = static_cast<std::int32_t>(std::lround(descent_units * y_ppem / em));
  return font;
}

std::optional<FontNames> Font::OutlineNames() const {
  if (!FT_IS_SCALABLE(face_->face)) return std::nullopt;
  return face_->names;
}

std::uint32_t Font::GlyphIndex(char32_t code) const { return FT_Get_Char_Index(face_->face, code); }

bool Font::LoadGlyph(char32_t code) {
  if (loaded_ == code) return true;
  // Cleared before loading, because a failed load may already have overwritten the slot and the
  // old character must not be taken as still there.
  loaded_.reset();
  FT_Face ft = face_->face;
  FT_Int32 flags = FT_LOAD_NO_BITMAP;
  flags |= face_->quality == FontQuality::kDraft ? FT_LOAD_TARGET_MONO : FT_LOAD_NO_HINTING;
  // A character the face lacks maps to glyph 0, so the face's own missing-glyph shape is loaded,
  // measured and drawn.
  if (FT_Load_Glyph(ft, FT_Get_Char_Index(ft, code), flags) != 0 ||
      ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return false;
  }
  // Both calls alter the slot in place. The early return above keeps them from being applied twice
  // to one loaded glyph.
  if (face_->embolden) FT_GlyphSlot_Embolden(ft->glyph);
  if (face_->oblique) FT_GlyphSlot_Oblique(ft->glyph);
  loaded_ = code;
  return true;
}

bool Font::Render() {
  loaded_.reset();
  FT_GlyphSlot slot = face_->face->glyph;
  // A glyph without points, such as a space, has nothing to render and counts as false.
  return slot->outline.n_points > 0 && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
}

AbcWidths Font::GetAbcWidths(char32_t code) {
  if (!LoadGlyph(code)) return {};
  // The ink from the outline itself, which synthesis may have widened or sheared.
  FT_GlyphSlot slot = face_->face->glyph;
  // A glyph without ink keeps this zero box, so A and B are 0 and C carries the whole advance.
  FT_BBox box{0, 0, 0, 0};
  if (slot->outline.n_points > 0) FT_Outline_Get_CBox(&slot->outline, &box);
  AbcWidths widths;
  widths.a = static_cast<float>(box.xMin) / 64.0f;
  widths.b = static_cast<float>(box.xMax - box.xMin) / 64.0f;
  // C is whatever the advance leaves: with ink from 64 to 576 and an advance of 640, A is 1, B is
  // 8 and C is 1. A and C turn negative where ink reaches beyond the advance.
  widths.c = static_cast<float>(slot->advance.x) / 64.0f - widths.a - widths.b;
  return widths;
}

std::int32_t Font::GetTextExtent(std::u32string_view text) {
  std::int32_t extent = 0;
  for (char32_t code : text) {
    // Each advance is rounded before adding, to agree with DrawText's pen: three advances of 346
    // (about 5.4 pixels) give 15, not 16. A character that does not load adds nothing, just as
    // DrawText skips it.
    if (LoadGlyph(code)) extent += RoundToPixels(face_->face->glyph->advance.x);
  }
  return extent;
}

BitImage Font::DrawText(std::u32string_view text, const PixelWindow& window) {
  std::vector<BitImage> pieces;
  std::int32_t pen = 0;
  for (char32_t code : text) {
    if (!LoadGlyph(code)) continue;
    FT_GlyphSlot slot = face_->face->glyph;
    if (BitImage piece = RenderClipped(pen, window); !piece.bits.empty()) {
      pieces.push_back(std::move(piece));
    }
    // RenderClipped moves only the outline's points, so the slot's advance is still the one that
    // was loaded.
    pen += RoundToPixels(slot->advance.x);
  }
  if (pieces.size() <= 1) return pieces.empty() ? BitImage{} : std::move(pieces.front());
  std::int32_t left = pieces[0].left;
  std::int32_t top = pieces[0].top;
  std::int64_t right = left;
  std::int64_t bottom = top;
  // The result covers the union of the pieces. Each was already cut to the window, so the union
  // stays inside it too.
  for (const BitImage& piece : pieces) {
    left = std::min(left, piece.left);
    top = std::min(top, piece.top);
    right = std::max<std::int64_t>(right, std::int64_t{piece.left} + piece.width);
    bottom = std::max<std::int64_t>(bottom, std::int64_t{piece.top} + piece.height);
  }
  BitImage image;
  image.left = left;
  image.top = top;
  image.width = static_cast<std::uint32_t>(right - left);
  image.height = static_cast<std::uint32_t>(bottom - top);
  image.pitch = (image.width + 7) / 8;
  image.bits.assign(static_cast<std::size_t>(image.pitch) * image.height, 0);
  for (const BitImage& piece : pieces) {
    // Neither offset can be negative, since left and top are the smallest among the pieces.
    const auto dx = static_cast<std::uint32_t>(piece.left - left);
    const auto dy = static_cast<std::uint32_t>(piece.top - top);
    for (std::uint32_t y = 0; y < piece.height; ++y) {
      for (std::uint32_t x = 0; x < piece.width; ++x) {
        if (!piece.Inked(x, y)) continue;
        const std::uint32_t tx = x + dx;
        // Setting bits with OR keeps the ink of overlapping glyphs. Column 10 lands in byte 1
        // under the mask 0x20.
        image.bits[(y + dy) * image.pitch + tx / 8] |= static_cast<std::uint8_t>(0x80 >> (tx % 8));
      }
    }
  }
  return image;
}

BitImage Font::RenderClipped(std::int32_t pen, const PixelWindow& window) {
  FT_Outline& outline = face_->face->glyph->outline;
  BitImage image;
  if (outline.n_points == 0) return image;
  // The glyph's whole pixels in the text's coordinates (y down from the cell's top), cut to the
  // window: only those are rendered, however far a damaged outline reaches.
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  // The near edge rounds down and the far edge up, so partly covered pixels are included: a box
  // from 70 to 130 spans columns 1 and 2 from the pen.
  const std::int64_t left = std::max<std::int64_t>(pen + (box.xMin >> 6), window.left);
  const std::int64_t right = std::min<std::int64_t>(pen + ((box.xMax + 63) >> 6), window.right);
  const std::int64_t top = std::max<std::int64_t>(ascent_ - ((box.yMax + 63) >> 6), window.top);
  const std::int64_t bottom = std::min<std::int64_t>(ascent_ - (box.yMin >> 6), window.bottom);
  // Leaves the image empty when the glyph lies outside the window, which DrawText takes as nothing
  // to add.
  if (left >= right || top >= bottom) return image;
  image.left = static_cast<std::int32_t>(left);
  image.top = static_cast<std::int32_t>(top);
  image.width = static_cast<std::uint32_t>(right - left);
  image.height = static_cast<std::uint32_t>(bottom - top);
  image.pitch = (image.width + 7) / 8;
  image.bits.assign(static_cast<std::size_t>(image.pitch) * image.height, 0);
  // The bitmap's origin is its bottom-left corner: move the outline so that the pixel (left, top)
  // of the text is the bitmap's first.
  loaded_.reset();
  // With the pen at 12 and left at 13, the outline moves one pixel left, so text column 13 becomes
  // bitmap column 0. Vertically, the text's bottom edge becomes height 0.
  FT_Outline_Translate(&outline, (pen - left) * 64, (bottom - ascent_) * 64);
  FT_Bitmap bitmap;
  FT_Bitmap_Init(&bitmap);
  bitmap.rows = image.height;
  bitmap.width = image.width;
  bitmap.pitch = static_cast<int>(image.pitch);
  // FreeType draws straight into the image's own zeroed bytes; the positive pitch puts the top row
  // first.
  bitmap.buffer = image.bits.data();
  bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
  bitmap.num_grays = 2;
  if (FT_Outline_Get_Bitmap(GetFontSystem()->library, &outline, &bitmap) != 0) image = BitImage{};
  return image;
}

GreyGlyph Font::GetGreyGlyph(char32_t code, GreyLevels levels) {
  GreyGlyph glyph;
  if (!LoadGlyph(code)) return glyph;
  // A glyph far larger than its em is damaged: it gets no pixels.
  FT_BBox box;
  FT_Outline_Get_CBox(&face_->face->glyph->outline, &box);
  // The size is checked before Render, which would otherwise allocate a bitmap as large as the
  // outline claims to be.
  if (((box.xMax - box.xMin) >> 6) > max_extent_ || ((box.yMax - box.yMin) >> 6) > max_extent_ ||
      !Render()) {
    return glyph;
  }
  FT_GlyphSlot slot = face_->face->glyph;
  if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
    return glyph;
  }
  const FT_Bitmap& bitmap = slot->bitmap;
  const auto top_level = static_cast<std::uint32_t>(levels);
  glyph.width = bitmap.width;
  glyph.height = bitmap.rows;
  glyph.origin_x = slot->bitmap_left;
  glyph.origin_y = slot->bitmap_top;
  glyph.levels.resize(static_cast<std::size_t>(glyph.width) * glyph.height);
  const std::uint32_t pitch = static_cast<std::uint32_t>(std::abs(bitmap.pitch));
  for (std::uint32_t y = 0; y < glyph.height; ++y) {
    // A negative pitch means the rows are stored bottom first: in a glyph three rows high, output
    // row 0 comes from stored row 2.
    const std::uint32_t source_row = bitmap.pitch >= 0 ? y : glyph.height - 1 - y;
    const std::uint8_t* row = bitmap.buffer + static_cast<std::size_t>(source_row) * pitch;
    for (std::uint32_t x = 0; x < glyph.width; ++x) {
      // Scales coverage from 0..255 to 0..top_level with rounding. For a top level of 16, coverage
      // 7 gives 0, 8 gives 1 and 255 gives 16.
      glyph.levels[static_cast<std::size_t>(y) * glyph.width + x] =
          static_cast<std::uint8_t>((row[x] * top_level + 127) / 255);
    }
  }
  return glyph;
}

}  // namespace kve::platform
