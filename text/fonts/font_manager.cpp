/*
 * Keeps one font object per combination of face, size, width rate and boldness, and hands out ids
 * for them. FindOrCreate searches the existing fonts first and builds a new one from the
 * cache-size and face-option records, which can be set before any font of that face exists. Cache
 * sizes are read when a font is made, so a later SetCacheSize does not touch existing fonts until
 * RecreateAll. Face options go further: changing a stored one updates the face's fonts at once.
 */
#include "text/fonts/font_manager.h"

#include <cstring>

namespace kve::fonts {
namespace {

bool SameOption(const FaceOption& a, const FaceOption& b) {
  return a.scale_x == b.scale_x && a.scale_y == b.scale_y && a.offset_x == b.offset_x &&
         a.offset_y == b.offset_y && a.adjustment == b.adjustment;
}

}  // namespace

// The id is 0 on every failure. A font that cannot be created is not stored, so the same request
// tries again next time.
std::uint32_t CFontManager::FindOrCreate(std::uint32_t* id, const char* face, std::int32_t size,
                                         std::int32_t width_rate, std::uint32_t bold) {
  *id = 0;
  if (face == nullptr) return kFontNotCreated;
  for (const FontEntry& entry : fonts_) {
    if (entry.face == face && entry.size == size && entry.width_rate == width_rate &&
        entry.bold == bold) {
      *id = entry.id;
      return 0;
    }
  }
  auto font = std::make_unique<CFontDx>();
  const std::uint32_t result = font->Create(face, size, width_rate, bold, 0, FindFaceOption(face),
                                            GetCacheSize(face, size, width_rate, bold), true);
  if (result != 0) return result;
  // Entries are only ever appended, so the last one holds the highest id and the new id is unique.
  const std::uint32_t new_id = fonts_.empty() ? 1 : fonts_.back().id + 1;
  fonts_.push_back({new_id, face, size, width_rate, bold, std::move(font)});
  *id = new_id;
  return 0;
}

// Returns 1 when the id is known; otherwise 0, with the record left untouched. The font pointer in
// the record is borrowed, as the entry keeps ownership.
std::uint32_t CFontManager::GetFontInfo(FontRecord* record, std::uint32_t id) {
  for (const FontEntry& entry : fonts_) {
    if (entry.id != id) continue;
    *record = FontRecord{};
    std::memcpy(record->face, entry.face.c_str(), entry.face.size() + 1);
    record->size = entry.size;
    record->width_rate = entry.width_rate;
    record->bold = entry.bold;
    record->italic = 0;
    record->font = entry.font.get();
    return 1;
  }
  return 0;
}

CFontDx* CFontManager::GetFont(std::uint32_t id) {
  for (FontEntry& entry : fonts_) {
    if (entry.id == id) return entry.font.get();
  }
  return nullptr;
}

std::uint32_t CFontManager::SetCacheSize(const char* face, std::int32_t size,
                                         std::int32_t width_rate, std::uint32_t bold,
                                         std::int32_t count) {
  // A null face sets the default, which serves the kinds of font without a record of their own.
  if (face == nullptr) {
    default_cache_size_ = count;
    return 0;
  }
  if (size < 4 || size > 200) return kFontBadSize;
  if (width_rate < 25 || width_rate > 200) return kFontBadWidthRate;
  if (count < 2) return kFontBadCacheSize;
  // Overwriting a matching record keeps one per kind, so the first match in GetCacheSize is the
  // only one.
  for (CacheSizeRecord& record : cache_sizes_) {
    if (record.face == face && record.size == size && record.width_rate == width_rate &&
        record.bold == bold) {
      record.count = count;
      return 0;
    }
  }
  cache_sizes_.push_back({face, size, width_rate, bold, count});
  return 0;
}

std::int32_t CFontManager::GetCacheSize(const char* face, std::int32_t size,
                                        std::int32_t width_rate, std::uint32_t bold) const {
  for (const CacheSizeRecord& record : cache_sizes_) {
    if (face != nullptr && record.face == face && record.size == size &&
        record.width_rate == width_rate && record.bold == bold) {
      return record.count;
    }
  }
  return default_cache_size_;
}

std::uint32_t CFontManager::SetFontExtraAdvance(const char* face, std::int32_t size,
                                                std::int32_t width_rate, std::uint32_t bold,
                                                std::int32_t upright, std::int32_t italic) {
  std::uint32_t id = 0;
  const std::uint32_t result = FindOrCreate(&id, face, size, width_rate, bold);
  // A result of 0 means the id belongs to a stored entry, so GetFont cannot return null here. The
  // call creates the font if it was not there yet.
  if (result == 0) GetFont(id)->SetExtraAdvance(upright, italic);
  return result;
}

CFontManager::FaceOptionRecord* CFontManager::FindOptionRecord(const char* face) {
  if (face == nullptr) return nullptr;
  for (FaceOptionRecord& record : face_options_) {
    if (record.face == face) return &record;
  }
  return nullptr;
}

// The pointer leads into a list node, so it stays valid when other faces get options, and later
// changes to this face's option show through it.
const FaceOption* CFontManager::FindFaceOption(const char* face) {
  FaceOptionRecord* record = FindOptionRecord(face);
  return record != nullptr ? &record->option : nullptr;
}

// The adjustment may be -65536 to 65536, both included. The face needs an option record already,
// even if it has fonts; with one, the record and the existing fonts change together and nothing is
// rebuilt.
std::uint32_t CFontManager::SetFaceAdjustment(const char* face, std::int32_t adjustment) {
  if (adjustment < -0x10000 || adjustment > 0x10000) return kFontBadAdjustment;
  FaceOptionRecord* record = FindOptionRecord(face);
  if (record == nullptr) return kFontFaceUnknown;
  record->option.adjustment = adjustment;
  for (FontEntry& entry : fonts_) {
    if (entry.face == face) entry.font->SetAdjustment(adjustment);
  }
  return 0;
}

std::uint32_t CFontManager::SetFaceOption(const char* face, const FaceOption& option) {
  if (const std::uint32_t code = ValidateFaceOption(option); code != 0) return code;
  if (face == nullptr) return kFontFaceUnknown;
  FaceOptionRecord* record = FindOptionRecord(face);
  if (record == nullptr) {
    face_options_.push_front({face, option});
    return 0;
  }
  if (SameOption(record->option, option)) return 0;
  // Copies the stored option with only the adjustment replaced. If that equals the new option,
  // nothing else differs: going from adjustment 0 to 5 at equal scales and offsets takes the short
  // way, while a changed scale_x as well leads to the rebuild below.
  FaceOption layout = record->option;
  layout.adjustment = option.adjustment;
  if (SameOption(layout, option)) return SetFaceAdjustment(face, option.adjustment);
  // The record must change before the loop, because Create is given a pointer to it.
  record->option = option;
  for (FontEntry& entry : fonts_) {
    if (entry.face != face) continue;
    // Read before Create, so that the rebuilt font keeps the capacity it has now. A value below 2
    // falls back to the configured size.
    const std::int32_t capacity = entry.font->GetCapacity();
    entry.font->Create(
        face, entry.size, entry.width_rate, entry.bold, 0, &record->option,
        capacity >= 2 ? capacity : GetCacheSize(face, entry.size, entry.width_rate, entry.bold),
        true);
  }
  return 0;
}

// Unlike the rebuild in SetFaceOption, this takes the capacity from the records, so cache sizes
// set since the fonts were made take effect here. The font objects stay in place, so pointers from
// GetFont remain valid.
void CFontManager::RecreateAll() {
  for (FontEntry& entry : fonts_) {
    const char* face = entry.face.c_str();
    entry.font->Create(face, entry.size, entry.width_rate, entry.bold, 0, FindFaceOption(face),
                       GetCacheSize(face, entry.size, entry.width_rate, entry.bold), true);
  }
}

}  // namespace kve::fonts
